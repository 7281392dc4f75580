// The voice morph's rebuild of a spectrum from shifted bands.

#include <algorithm>
#include <cmath>

#include "DSP/LumoDSP/VoiceEffects/VoiceFx.h"
#include "DSP/Primitives/VectorKernels.h"

namespace qvapo {
namespace {

/// Target pitches, in bins, at which a shift by a whole bin is not taken as an interpolation that has
/// reached its far end. It decides which band gets the bin on an edge.
constexpr std::array kWholeBinPitches{4.9680004f, 17.250002f, 8.625001f};

/// Below this, in bins, there would be more harmonics than a hop has time for.
constexpr float kLowestTargetPitch = 0.01f;

struct Bin {
    float re;
    float im;
};

/// How the band around one harmonic of the input becomes one of the output.
struct BandMove {
    int begin;  ///< the band's bins
    int end;
    int shift;       ///< source bin i lands in bin i - shift
    float fraction;  ///< and is read this far towards bin i + 1
    float cosine;    ///< the turn of phase that joins the harmonic up with the previous frame
    float sine;

    Bin between(Bin lower, Bin upper) const {
        const float re = lower.re + (upper.re - lower.re) * fraction;
        const float im = lower.im + (upper.im - lower.im) * fraction;
        return {re * cosine - im * sine, im * cosine + re * sine};
    }
};

/// Any bin of a real frame: the Nyquist bin is real, and those above it mirror those below.
Bin binAt(VoiceFxInputSpectrum spectrum, int bins, int i) {
    if (i < bins)
        return {spectrum.re[i], spectrum.im[i]};
    if (i == bins)
        return {spectrum.im[0], 0};
    const int mirror = 2 * bins - i;
    return mirror > 0 ? Bin{spectrum.re[mirror], -spectrum.im[mirror]} : Bin{};
}

/// Adds a band to the output. Returns the bin after the last one that it reached.
int addBand(VoiceFxSpectrum out, VoiceFxInputSpectrum in, int bins, const BandMove& move) {
    const auto valueAt = [&](int i) { return move.between(binAt(in, bins, i), binAt(in, bins, i + 1)); };

    int i = move.begin;
    for (; i < move.shift; ++i) {  // negative frequencies fold back as their conjugates
        const Bin value = valueAt(i);
        out.re[move.shift - i] += value.re;
        out.im[move.shift - i] -= value.im;
    }
    if (i == move.shift)
        out.re[0] += 2 * valueAt(i++).re;
    for (const int end = std::min(move.end, bins + move.shift); i < end; ++i) {
        const Bin value = valueAt(i);
        out.re[i - move.shift] += value.re;
        out.im[i - move.shift] += value.im;
    }
    return i - move.shift;
}

/// Lets a hop pass, and then goes on by whole periods to the pitch mark nearest to the frame's middle.
void advanceClock(float& clock, float hop, float cyclesPerSample) {
    clock -= hop;
    if (clock < 0)
        clock += std::trunc(0.5f - clock * cyclesPerSample) / cyclesPerSample;
}

/// The move of the input's harmonic `m` to the position `target`.
BandMove planMove(const VoiceFxState& state, uint32_t m, float target, bool wholeBins) {
    const float source = m * state.pitch.current;
    const int sourceBin = static_cast<int>(std::trunc(source + 0.5f));
    const float landing = target - (source - sourceBin);  // where that bin has to go
    int targetBin = static_cast<int>(landing) + 1;
    float fraction = targetBin - landing;
    if (wholeBins && fraction >= 1) {
        fraction -= 1;
        --targetBin;
    }

    BandMove move{.begin = static_cast<int>(state.pitch.bandEdges[m - 1]),
                  .end = static_cast<int>(state.pitch.bandEdges[m]),
                  .shift = sourceBin - targetBin,
                  .fraction = fraction};
    fast_sin_cos(move.cosine, move.sine,
                 2 * (source * state.sourceClock - target * state.targetClock) / state.frameSize);
    return move;
}

/// Adds every harmonic of the new pitch. Returns the bin after the last band.
int addHarmonics(VoiceFxSpectrum out, VoiceFxInputSpectrum in, VoiceFxState& state, VoiceFxFactors factors) {
    const float pitch = state.pitch.current;
    const float targetPitch = factors.pitch * pitch;
    if (!(targetPitch >= kLowestTargetPitch))
        return 0;

    const float cyclesPerSample = pitch / state.frameSize;
    advanceClock(state.sourceClock, state.hop, cyclesPerSample);
    advanceClock(state.targetClock, state.hop, cyclesPerSample * factors.pitch);

    const bool wholeBins = std::ranges::find(kWholeBinPitches, targetPitch) != kWholeBinPitches.end();
    int end = 0;
    for (uint32_t h = 1; h * targetPitch < state.bins; ++h) {
        const float target = h * targetPitch;
        const float source = state.warp.sourceOf(target) * factors.envelope;
        const auto m = static_cast<uint32_t>(std::max(source / pitch + 0.500001f, 1.0f));
        if (m >= state.pitch.edgeCount)
            break;
        end = addBand(out, in, static_cast<int>(state.bins), planMove(state, m, target, wholeBins));
    }
    return end;
}

}  // namespace

void voice_fx_shift_harmonics(VoiceFxSpectrum out, VoiceFxInputSpectrum in, VoiceFxState& state,
                              VoiceFxFactors factors) {
    dsp_buffer_clear(out.re, state.bins);
    dsp_buffer_clear(out.im, state.bins);
    const int end = addHarmonics(out, in, state, factors);
    voice_fx_copy_range_pair(out, in, end + 1, state.bins);
}

void voice_fx_copy_range_pair(VoiceFxSpectrum out, VoiceFxInputSpectrum in, size_t from, size_t to) {
    if (from < to)
        vec_copy_pair(out.re + from, out.im + from, in.re + from, in.im + from, to - from);
}

}  // namespace qvapo
