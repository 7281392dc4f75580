// The 25-tap fixed-point FIR filter in all its variants. They form the same sums, and differ in the
// layout of the taps, the size of their groups and the way they round.

#include "DSP/Primitives/Hsp/FirInt16.h"

#include <emmintrin.h>

#include <utility>

#include "DSP/Primitives/Hsp/Arithmetic.h"
#include "DSP/Primitives/Hsp/HspVariants.h"

namespace qvapo {

using namespace hsp;

namespace {

// The taps are Q15 but the sum is divided by 2^14, so a tap of 16384 passes a sample at full
// level: 1000 * 16384 / 16384 = 1000.
constexpr int32_t kSumScale = 16384;

enum class Fade { None, In, Out };

/// One output at a time, rounding toward zero.
struct GenericForm {
    static constexpr uint32_t kGroup = 1;
    static constexpr uint32_t kRowLength = FirInt16State::kTaps;
    static constexpr uint32_t kPadding = 0;

    // The taps lie reversed, so they climb with the input: image[0] is h[24] and meets delayedIn[i
    // - 28], image[24] is h[0] and meets delayedIn[i - 4].
    static int32_t sum(const int16_t* delayedIn, size_t i, const FirInt16State& state) {
        const int16_t* window = delayedIn + i - FirInt16State::kWindowLead;
        int32_t total = 0;
        for (size_t j = 0; j < kRowLength; ++j)
            total = wrappingAdd(total, state.image[j] * window[j]);
        return total;
    }

    /// The gain of each output in turn.
    struct Ramp {
        int32_t gain, step;
        // Returns the gain from before the step, so the first output gets the starting gain
        // itself.
        int32_t next() { return std::exchange(gain, gain + step); }
    };

    static int32_t scaled(int32_t sum) { return sum / kSumScale; }
    // Truncates twice: a sum of 327680000 scales to 20000, which a gain of 16384 turns into 10000.
    static int32_t faded(int32_t sum, int32_t gain) { return wrappingMultiply(scaled(sum), gain) / kQ15One; }
    static int32_t second(int32_t y, int16_t gain) { return wrappingMultiply(gain, y) / kQ15One; }
};

/// Groups of outputs, rounding down. Row r of the image holds the taps shifted by r - phase between
/// zeros, so that all outputs of a group multiply the same input words.
template <uint32_t Group>
struct GroupedForm {
    static constexpr uint32_t kGroup = Group;
    // Tap columns start at 1 or later and end at 2 * Group + 23 at most, the last one of the row.
    // Rows of 32 or 40 words are whole 16-byte vectors, which the aligned load in `sum` needs.
    static constexpr uint32_t kRowLength = 24 + 2 * Group;
    static constexpr uint32_t kPadding = Group;

    static int32_t sum(const int16_t* delayedIn, size_t i, const FirInt16State& state) {
        // Output 4 of every group meets row 0, against the 32 samples before the group.
        const size_t row = (i + 4) % Group;
        const int16_t* taps = &state.image[row * kRowLength];
        // Subtracting the row gives a whole group one window. With groups of 8, outputs 4 to 11
        // start at delayedIn - 32, while outputs 0 to 3 use rows 4 to 7 and start at delayedIn -
        // 40.
        const int16_t* window = delayedIn + i - row - kPadding - FirInt16State::kWindowLead;
        __m128i lanes = _mm_setzero_si128();
        for (size_t j = 0; j < kRowLength; j += 8) {
            const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + j));
            lanes = _mm_add_epi32(
                lanes, _mm_madd_epi16(samples, _mm_load_si128(reinterpret_cast<const __m128i*>(taps + j))));
        }
        // Folds the four partial sums into lane 0: the upper pair onto the lower, then lane 1 onto
        // lane 0.
        lanes = _mm_add_epi32(lanes, _mm_srli_si128(lanes, 8));
        return _mm_cvtsi128_si32(_mm_add_epi32(lanes, _mm_srli_si128(lanes, 4)));
    }

    using Ramp = LaneRamp<4>;

    // The shift rounds down where GenericForm truncates: a sum of -1 gives -1 here and 0 there.
    static int32_t scaled(int32_t sum) { return sum >> 14; }
    // Halving y lets values from -65536 to 65535 fit a 16-bit factor, and shifting by 14 instead
    // of 15 makes up for it. The lowest bit is lost: 20001 at a gain of 16384 gives 10000.
    static int32_t second(int32_t y, int16_t gain) { return (static_cast<int16_t>(y >> 1) * gain) >> 14; }
};

struct MmxForm : GroupedForm<4> {
    // Keeping only the high word of the product leaves multiples of 4: a shifted sum of 10001 at a
    // gain of 16384 gives 4 * 2500 = 10000. A shifted sum of 32768 is clamped to 32767.
    static int32_t faded(int32_t sum, int32_t gain) {
        return 4 * ((saturateToInt16(sum >> 15) * gain) >> 16);
    }
};

struct Sse2Form : GroupedForm<8> {
    // Finer than MmxForm, as 10001 at a gain of 16384 stays 10001, but a shifted sum of 32768
    // wraps to -32768.
    static int32_t faded(int32_t sum, int32_t gain) { return (static_cast<int16_t>(sum >> 15) * gain) >> 14; }
};

// Folds the gain and the delay's remainder within a group into the taps, so filtering handles
// neither. `swapOutputs` and `secondGain` stay as the owner set them.
template <typename Form>
void prepare(FirInt16State& state, const int16_t* coefs, int32_t gain, uint32_t delay) {
    constexpr uint32_t kTaps = FirInt16State::kTaps;
    state.bypass = gain == 0;
    // A delay of 13 splits into 12 + 1 for groups of 4 and into 8 + 5 for groups of 8.
    state.phase = delay % Form::kGroup;
    state.delay = delay - state.phase;
    // The taps move with `phase`, so words left from an earlier delay would act as extra taps.
    state.image = {};
    for (size_t row = 0; row < Form::kGroup; ++row) {
        // A higher row moves the taps right, to follow a later output in the shared window; a
        // higher phase moves them left, toward older input.
        int16_t* taps = &state.image[row * Form::kRowLength + Form::kPadding - state.phase + row];
        for (size_t j = 0; j < kTaps; ++j)
            taps[j] = static_cast<int16_t>(wrappingMultiply(coefs[kTaps - 1 - j], gain) / kQ15One);
    }
}

/// A null `second` makes it the mono form.
template <typename Form, Fade Direction>
void accumulate(int32_t* first, int32_t* second, const int16_t* in, uint32_t n, const FirInt16State& state) {
    // The test for 0 must come before the division by n. Fades ignore `bypass`, but a gain of 0
    // has left only zero taps, so they add nothing.
    if (n == 0 || (Direction == Fade::None && state.bypass))
        return;
    // After the swap the full output goes to the caller's second accumulator and the weighted one
    // to its first. Mono must not swap, or `first` would become null.
    if (second && state.swapOutputs)
        std::swap(first, second);
    // Rounding down keeps (n - 1) * rise below 32768: for n = 480 the step is 68 and the last
    // fade-in gain 32572.
    const auto rise = static_cast<int32_t>(kQ15One / n);
    typename Form::Ramp ramp{Direction == Fade::In ? 0 : INT16_MAX,
                             static_cast<int16_t>(Direction == Fade::In ? rise : -rise)};

    // Outputs past the last whole group stay untouched: with n = 20, groups of 8 cover 16.
    for (size_t i = 0; i < roundDown(n, Form::kGroup); ++i) {
        const int32_t sum = Form::sum(in - state.delay, i, state);
        const int32_t y = Direction == Fade::None ? Form::scaled(sum) : Form::faded(sum, ramp.next());
        first[i] = wrappingAdd(first[i], y);
        if (second)
            second[i] = wrappingAdd(second[i], Form::second(y, state.secondGain));
    }
}

}  // namespace

// With groups of one the phase is 0, so the whole delay stays in the input pointer.
void CHspSystem::SetFirInt16(FirInt16State& state, const int16_t* coefs, int32_t gain, uint32_t delay) const {
    prepare<GenericForm>(state, coefs, gain, delay);
}

void CHspSystem::FirInt16Mono(int32_t* acc, const int16_t* in, uint32_t n, const FirInt16State& state) const {
    accumulate<GenericForm, Fade::None>(acc, nullptr, in, n, state);
}

void CHspSystem::FirInt16Stereo(int32_t* accA, int32_t* accB, const int16_t* in, uint32_t n,
                                const FirInt16State& state) const {
    accumulate<GenericForm, Fade::None>(accA, accB, in, n, state);
}

// The ramp lives within the call, so a fade spans one block and the next call starts again from 0.
void CHspSystem::FirInt16MonoFadeIn(int32_t* acc, const int16_t* in, uint32_t n,
                                    const FirInt16State& state) const {
    accumulate<GenericForm, Fade::In>(acc, nullptr, in, n, state);
}

void CHspSystem::FirInt16StereoFadeIn(int32_t* accA, int32_t* accB, const int16_t* in, uint32_t n,
                                      const FirInt16State& state) const {
    accumulate<GenericForm, Fade::In>(accA, accB, in, n, state);
}

// Output i has the gain 32767 - i * rise, so together with a fade-in of equal length the gains add
// up to 32767.
void CHspSystem::FirInt16MonoFadeOut(int32_t* acc, const int16_t* in, uint32_t n,
                                     const FirInt16State& state) const {
    accumulate<GenericForm, Fade::Out>(acc, nullptr, in, n, state);
}

void CHspSystem::FirInt16StereoFadeOut(int32_t* accA, int32_t* accB, const int16_t* in, uint32_t n,
                                       const FirInt16State& state) const {
    accumulate<GenericForm, Fade::Out>(accA, accB, in, n, state);
}

// Fills 4 rows of 32 words, where the SSE2 form expects 8 rows of 40; this is why their states
// cannot be exchanged.
void CHspSystemMMX::SetFirInt16(FirInt16State& state, const int16_t* coefs, int32_t gain,
                                uint32_t delay) const {
    prepare<MmxForm>(state, coefs, gain, delay);
}

void CHspSystemMMX::FirInt16Mono(int32_t* acc, const int16_t* in, uint32_t n,
                                 const FirInt16State& state) const {
    accumulate<MmxForm, Fade::None>(acc, nullptr, in, n, state);
}

void CHspSystemMMX::FirInt16Stereo(int32_t* accA, int32_t* accB, const int16_t* in, uint32_t n,
                                   const FirInt16State& state) const {
    accumulate<MmxForm, Fade::None>(accA, accB, in, n, state);
}

void CHspSystemMMX::FirInt16MonoFadeIn(int32_t* acc, const int16_t* in, uint32_t n,
                                       const FirInt16State& state) const {
    accumulate<MmxForm, Fade::In>(acc, nullptr, in, n, state);
}

// The second output is taken from the faded first one, so it carries the same ramp and starts from
// a multiple of 4.
void CHspSystemMMX::FirInt16StereoFadeIn(int32_t* accA, int32_t* accB, const int16_t* in, uint32_t n,
                                         const FirInt16State& state) const {
    accumulate<MmxForm, Fade::In>(accA, accB, in, n, state);
}

void CHspSystemMMX::FirInt16MonoFadeOut(int32_t* acc, const int16_t* in, uint32_t n,
                                        const FirInt16State& state) const {
    accumulate<MmxForm, Fade::Out>(acc, nullptr, in, n, state);
}

void CHspSystemMMX::FirInt16StereoFadeOut(int32_t* accA, int32_t* accB, const int16_t* in, uint32_t n,
                                          const FirInt16State& state) const {
    accumulate<MmxForm, Fade::Out>(accA, accB, in, n, state);
}

// Its 8 rows of 40 words take up all 320 of the image, so a larger group would need a larger
// array.
void CHspSystemSSE2::SetFirInt16(FirInt16State& state, const int16_t* coefs, int32_t gain,
                                 uint32_t delay) const {
    prepare<Sse2Form>(state, coefs, gain, delay);
}

void CHspSystemSSE2::FirInt16Mono(int32_t* acc, const int16_t* in, uint32_t n,
                                  const FirInt16State& state) const {
    accumulate<Sse2Form, Fade::None>(acc, nullptr, in, n, state);
}

void CHspSystemSSE2::FirInt16Stereo(int32_t* accA, int32_t* accB, const int16_t* in, uint32_t n,
                                    const FirInt16State& state) const {
    accumulate<Sse2Form, Fade::None>(accA, accB, in, n, state);
}

void CHspSystemSSE2::FirInt16MonoFadeIn(int32_t* acc, const int16_t* in, uint32_t n,
                                        const FirInt16State& state) const {
    accumulate<Sse2Form, Fade::In>(acc, nullptr, in, n, state);
}

void CHspSystemSSE2::FirInt16StereoFadeIn(int32_t* accA, int32_t* accB, const int16_t* in, uint32_t n,
                                          const FirInt16State& state) const {
    accumulate<Sse2Form, Fade::In>(accA, accB, in, n, state);
}

// The step is derived from the full n even if a remainder is not written, so the ramp completes
// only when n is a multiple of 8.
void CHspSystemSSE2::FirInt16MonoFadeOut(int32_t* acc, const int16_t* in, uint32_t n,
                                         const FirInt16State& state) const {
    accumulate<Sse2Form, Fade::Out>(acc, nullptr, in, n, state);
}

void CHspSystemSSE2::FirInt16StereoFadeOut(int32_t* accA, int32_t* accB, const int16_t* in, uint32_t n,
                                           const FirInt16State& state) const {
    accumulate<Sse2Form, Fade::Out>(accA, accB, in, n, state);
}

}  // namespace qvapo
