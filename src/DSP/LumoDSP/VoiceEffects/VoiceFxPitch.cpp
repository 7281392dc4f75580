// The voice morph's pitch tracker: a harmonic sum over compressed magnitudes.

#include <algorithm>
#include <cmath>

#include "DSP/LumoDSP/VoiceEffects/VoiceFx.h"

namespace qvapo {
namespace {

constexpr float kLowestPitchHz = 50;
constexpr float kHighestPitchHz = 650;
constexpr float kStartingAverageHz = 150;
// Tied to kCandidateStep as its reciprocal: the search counts steps with one and moves by the
// other, so they have to change together.
constexpr uint32_t kCandidatesPerBin = 10;
constexpr float kCandidateStep = 0.1f;

// The search listens between these; bands are moved up to the last.
constexpr float kLowestHarmonicHz = 80;
constexpr float kHighestHarmonicHz = 3000;
constexpr float kHighestBandHz = 12000;

constexpr float kVoicingScale = 0.923f;
constexpr uint32_t kLowestBandEdge = 2;  // the bins below hold the window's image of any offset

/// The frequency of a winning candidate; 0 if there was none.
float candidateHz(VoiceFxCandidate candidate, float hzPerBin) {
    if (candidate.number == 0)
        return 0;
    // Candidates count from 1, so the first is 50 Hz itself. With 10 Hz per bin, number 11 lies
    // ten steps of 1 Hz higher, at 60 Hz.
    const float hz = (candidate.number - 1) * hzPerBin * kCandidateStep + kLowestPitchHz;
    return hz >= 215 && hz < 256 ? hz - 1 : hz;  // a tuned correction, and part of the sound
}

/// Takes a frame's finding, which is 0 if it is unvoiced.
void track(VoiceFxPitch& pitch, float found) {
    // Has to read the previous finding before the next line replaces it. One unvoiced frame is
    // bridged, a second is not: findings of 4, 0 and 0 make the current pitch 4, 4 and 0.
    pitch.current = found > 0 ? found : pitch.previous;
    pitch.previous = found;
    if (found > 0)
        pitch.average =
            pitch.average > 0 ? pitch.average + (found - pitch.average) * pitch.averagingCoef : found;
}

}  // namespace

// Needs the frame size, sample rate, hop and bin count to be set already. Assigning the whole
// struct also puts the members not listed back to their defaults.
void voice_fx_init_pitch(VoiceFxState& state) {
    const float binsPerHz = state.frameSize / state.sampleRate;
    const auto nearestBin = [&](float hz) { return std::floor(binsPerHz * hz + 0.5f); };
    const auto binInSpectrum = [&](float hz) { return std::min<uint32_t>(nearestBin(hz), state.bins); };
    // Rounds to tenths of a bin, but not below 0.1, because a fundamental of 0 would keep the
    // harmonic sum looping for ever. At 0.08 bins per Hz, 50 Hz becomes 40 tenths, or 4.0.
    const auto nearestCandidate = [&](float hz) {
        return std::max(nearestBin(hz * kCandidatesPerBin), 1.0f) * kCandidateStep;
    };
    state.pitch = {
        .firstBin = binInSpectrum(kLowestHarmonicHz),
        .endBin = binInSpectrum(kHighestHarmonicHz),
        .lowestCandidate = nearestCandidate(kLowestPitchHz),
        .highestCandidate = nearestCandidate(kHighestPitchHz),
        .averagingCoef = static_cast<float>(1 - std::pow(0.368, 0.2 * state.hop / state.sampleRate)),  // 5 s
        .average = binsPerHz * kStartingAverageHz,
    };
}

void voice_fx_estimate_pitch(VoiceFxInputSpectrum in, VoiceFxState& state) {
    VoiceFxPitch& pitch = state.pitch;
    float* const magnitudes = state.workRe.data();
    const uint32_t n = pitch.endBin - pitch.firstBin;
    const float sum = voice_fx_magnitude_sum(magnitudes, in, pitch.firstBin, n);
    // Silence, an empty range and NaN leave here, ahead of the division by the sum. With a current
    // pitch of 0, addHarmonics() returns before it reads any band edge.
    if (!(sum > 0)) {
        pitch.current = pitch.previous = 0;
        return;
    }

    // With the mean taken out, a harmonic that falls into a valley counts against its candidate.
    voice_fx_scale_minus_one(magnitudes, magnitudes, pitch.endBin / sum, n);
    const VoiceFxCandidate best = voice_fx_harmonic_search(
        magnitudes, pitch.lowestCandidate, pitch.highestCandidate, kCandidateStep, pitch.firstBin, n);
    pitch.salience = best.sum;

    const float found =
        candidateHz(best, state.sampleRate / state.frameSize) * state.frameSize / state.sampleRate;
    // The sum required grows with the root of the pitch in bins: 1.846 at 4 bins, 3.692 at 16.
    track(pitch, best.sum > kVoicingScale * std::sqrt(found) ? found : 0);

    const float limit = std::min<float>(state.frameSize * kHighestBandHz / state.sampleRate, state.bins);
    // Bands lie between neighbouring edges and harmonics count from 1, so a count of 1 means that
    // no band is moved.
    pitch.edgeCount = pitch.current > 0 ? voice_fx_band_edges(pitch.bandEdges, pitch.current, limit) + 1 : 1;
}

float voice_fx_magnitude_sum(float* out, VoiceFxInputSpectrum in, size_t start, size_t n) {
    float sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double re = in.re[start + i];
        const double im = in.im[start + i];
        out[i] = static_cast<float>(std::sqrt(std::sqrt(re * re + im * im)));
        sum += out[i];
    }
    return sum;
}

void voice_fx_scale_minus_one(float* out, const float* in, float scale, size_t n) {
    std::transform(in, in + n, out, [=](float x) { return x * scale - 1; });
}

VoiceFxCandidate voice_fx_harmonic_search(const float* magnitudes, float start, float end, float step,
                                          uint32_t firstBin, uint32_t n) {
    const auto harmonicSum = [=](float fundamental) {
        float sum = 0;
        for (float h = 1;; ++h) {
            // Picks the nearest bin: the third harmonic of 4.5 is at 13.5 and takes bin 14.
            // Harmonics below firstBin come out negative and are skipped.
            const int index = static_cast<int>(h * fundamental + 0.51f) - static_cast<int>(firstBin);
            if (index >= static_cast<int>(n))
                return sum;
            if (index >= 0)
                sum += magnitudes[index];
        }
    };

    VoiceFxCandidate best;
    const uint32_t last = static_cast<uint32_t>(end - start) * kCandidatesPerBin;
    for (uint32_t d = 0; d <= last; ++d) {
        // Of equal sums the lowest candidate wins. Storing d + 1 keeps 0 free for "none".
        if (const float sum = harmonicSum(d * step + start); sum > best.sum)
            best = {d + 1, sum};
    }
    return best;
}

uint32_t voice_fx_band_edges(VoiceFxPitch::BandEdges& edges, float pitch, float limit) {
    uint32_t last = 0;
    for (float below = 0;; ++last) {
        const float harmonic = (last + 1) * pitch;
        // The rounded midpoint between two harmonics. A pitch of 10 and a limit of 25 give the
        // edges 5, 15 and 25, and the result is 2, the index of the last edge.
        edges[last] = static_cast<uint32_t>((below + harmonic + 1) * 0.5f);
        if (!(harmonic < limit) || last + 1 == edges.size())
            break;
        below = harmonic;
    }
    edges[0] = std::max(edges[0], kLowestBandEdge);
    return last;
}

}  // namespace qvapo
