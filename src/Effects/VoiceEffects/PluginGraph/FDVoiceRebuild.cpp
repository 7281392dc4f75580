// How the graph's voice morph rebuilds a spectrum from shifted bands.

#include <algorithm>
#include <cmath>

#include "Effects/VoiceEffects/PluginGraph/FDVoicePitchShiftPlugin.h"

namespace qvapo {
namespace {

constexpr float kLargestFormantGain = 3;
constexpr float kLargestNearestHarmonicGain = 100;

constexpr float kHighestRemovedHz = 5000;

// The residual is mixed in fully up to the knee of the voicing weight, and falls to the floor at a weight
// of 1.
constexpr float kResidualKnee = 0.4f;
constexpr float kResidualFloor = 0;
constexpr float kResidualGain = 1;
constexpr float kHarmonicGain = 1;

/// Lets a hop pass, and then goes on by whole periods to the pitch mark nearest to the frame's middle.
void advanceClock(float& seconds, float hopSeconds, float hz) {
    seconds -= hopSeconds;
    if (seconds < 0 && hz != 0)
        seconds += std::trunc(0.5f - seconds * hz) / hz;
    if (!std::isfinite(seconds))  // after an absurd pitch factor
        seconds = 0;
}

float wrapped(float phase, float turn) { return phase - std::trunc(phase / turn) * turn; }

/// What happens to each bin of a band on its way.
struct BandShift {
    int32_t shift;   ///< bin i lands in bin i - shift
    float fraction;  ///< and is read this far towards bin i - 1
    float cosine;    ///< the turn of phase that joins the harmonic up with the previous frame
    float sine;
    float gain;

    SpectralBin apply(SpectralBin at, SpectralBin below) const {
        const float re = at.re + (below.re - at.re) * fraction;
        const float im = at.im + (below.im - at.im) * fraction;
        return {(re * cosine - im * sine) * gain, (re * sine + im * cosine) * gain};
    }
};

/// Adds the bins from `i` up to `last` of one packed spectrum to another. Returns the target bin after them.
int32_t addBand(float* out, const float* in, int32_t n, int32_t i, int32_t last, const BandShift band) {
    const auto valueAt = [=](int32_t k) { return band.apply(packedBin(in, n, k), packedBin(in, n, k - 1)); };

    for (; i < band.shift; ++i) {  // negative frequencies fold back as their conjugates
        const SpectralBin value = valueAt(i);
        out[band.shift - i] += value.re;
        out[n - (band.shift - i)] -= value.im;
    }
    if (i == band.shift)
        out[0] += 2 * valueAt(i++).re;

    SpectralBin below = packedBin(in, n, i - 1);
    for (last = std::min(last, n / 2 - 1 + band.shift); i <= last; ++i) {
        const SpectralBin at = packedBin(in, n, i);
        const SpectralBin value = band.apply(at, below);
        out[i - band.shift] += value.re;
        out[n - (i - band.shift)] += value.im;
        below = at;
    }
    return i - band.shift;
}

/// Subtracts the multiple of a symmetric kernel that fits best around `centre`.
void subtractPeak(float* centre, std::span<const float> kernel) {
    float fit = kernel[0] * centre[0];
    float norm = kernel[0] * kernel[0];
    for (size_t j = 1; j < kernel.size(); ++j) {
        fit += kernel[j] * (*(centre - j) + centre[j]);
        norm += 2 * kernel[j] * kernel[j];
    }
    const float amplitude = norm > 0 ? fit / norm : 0;
    centre[0] -= amplitude * kernel[0];
    for (size_t j = 1; j < kernel.size(); ++j) {
        *(centre - j) -= amplitude * kernel[j];
        centre[j] -= amplitude * kernel[j];
    }
}

}  // namespace

// ---- Which harmonic goes where

/// The place in the input whose envelope belongs at this place of the output.
float CFDVoicePitchShiftPlugin::WarpFrequency(float bin) const {
    return warp_.sourceOf(bin * hzPerBin_) * binsPerHz_ * param_[kEnvModFactor];
}

/// 1 where the envelope gives no answer.
float CFDVoicePitchShiftPlugin::envelopeRatio(float wantedBin, float sourceBin) const {
    const auto isKnown = [&](float bin) { return bin >= 0 && bin + 0.5f < envelope_.size(); };
    if (!isKnown(wantedBin) || !isKnown(sourceBin) || !(envelope_[nearestBin(sourceBin)] > 0))
        return 1;
    return envelope_[nearestBin(wantedBin)] / envelope_[nearestBin(sourceBin)];
}

/// Nothing once the output's harmonic `h` lies above the spectrum, or its source above the input's last.
std::optional<CFDVoicePitchShiftPlugin::HarmonicMove> CFDVoicePitchShiftPlugin::MapHarmonic(
    uint32_t h) const {
    using enum VoiceMorphOptions::Mapping;
    const auto mapping = options_.mapping;
    const float target = h * pitchHz_ * binsPerHz_ * pitchFactor_;
    if (!(target >= 0 && target < bins_))
        return std::nullopt;

    const float warped = WarpFrequency(target);
    float number = h;
    if (mapping == ByFormants)
        number = warped * hzPerBin_ / pitchHz_;
    else if (mapping != SameHarmonic)
        number = h * pitchFactor_;
    number = std::max(number + 0.5f, 1.0f);
    if (!(number < harmonicCount_))
        return std::nullopt;

    HarmonicMove move{.source = static_cast<uint32_t>(number), .target = target, .gain = 1};
    if (mapping == OctaveDown || (mapping == ByFormants && options_.flatGain))
        return move;
    move.gain = envelopeRatio(warped, harmonics_[move.source].position);
    if (mapping != SameHarmonic)
        move.gain =
            std::min(move.gain, mapping == ByFormants ? kLargestFormantGain : kLargestNearestHarmonicGain);
    return move;
}

// ---- The two ways to keep each harmonic's phase continuous

/// Adds every harmonic of the new pitch, turned by `rotationOf(h, move)`, and then the rest of the input.
template <class Rotation>
void CFDVoicePitchShiftPlugin::rebuild(Rotation rotationOf) {
    int32_t end = 0;
    for (uint32_t h = 1; h < bins_ && pitchHz_ != 0; ++h) {
        const std::optional<HarmonicMove> move = MapHarmonic(h);
        if (!move)
            break;
        end = copyBand(*move, rotationOf(h, *move));
    }
    if (options_.residualMix)
        mixResidual();
    else
        passAbove(end);
    for (float* spectrum : spectra_)
        spectrum[0] = 0;
}

/// Each harmonic gets the phase at the output's pitch mark that its source has at the input's.
void CFDVoicePitchShiftPlugin::MorphPitchMarks() {
    const float hopSeconds = hop_ / sampleRate_;
    advanceClock(sourceClock_, hopSeconds, pitchHz_);
    advanceClock(targetClock_, hopSeconds, pitchHz_ * pitchFactor_);

    rebuild([&](uint32_t h, const HarmonicMove& move) {
        const float source = harmonics_[move.source].position;
        const float sourcePhase = sourcePhases_[move.source] = phaseAt(source);
        float phase = kTurn * hzPerBin_ * (source * sourceClock_ - move.target * targetClock_) + sourcePhase;
        if (options_.randomPhase)
            phase = voicingWeight_ * phase + (1 - voicingWeight_) * random() * kTurn;
        targetPhases_[h] = wrapped(phase, kTurn);
        return targetPhases_[h] - sourcePhase;
    });
}

/// Each harmonic advances as the input's nearest one does, plus what their distance adds in a hop.
void CFDVoicePitchShiftPlugin::MorphPhaseVocoder() {
    std::ranges::fill(phaseAdvances_, 0.0f);
    const auto measure = [&](uint32_t number) {
        if (phaseAdvances_[number] != 0)
            return;
        const float phase = phaseAt(number * pitchHz_ * binsPerHz_);
        phaseAdvances_[number] = phase - sourcePhases_[number];
        sourcePhases_[number] = phase;
    };

    rebuild([&](uint32_t h, const HarmonicMove& move) {
        const uint32_t neighbour = std::min<uint32_t>(nearestBin(move.target * hzPerBin_ / pitchHz_), bins_);
        measure(move.source);
        measure(neighbour);
        float& phase = targetPhases_[h];
        if (firstVoicedFrame_) {
            phase = sourcePhases_[move.source];
        } else {
            const float distance = move.target - neighbour * pitchHz_ * binsPerHz_;
            phase = wrapped(phase + (kTurn * distance * hop_ / fftSize_ + phaseAdvances_[neighbour]), kTurn);
        }
        return phase - sourcePhases_[move.source];
    });
    firstVoicedFrame_ = pitchHz_ == 0;
}

/// In the first channel of the input.
float CFDVoicePitchShiftPlugin::phaseAt(float position) const {
    const SpectralBin bin = packedBin(inputCopies_.data(), fftSize_, nearestBin(position));
    return std::atan2(bin.im, bin.re);
}

// ---- Copying

/// Returns the bin of the output after the band.
int32_t CFDVoicePitchShiftPlugin::copyBand(const HarmonicMove& move, float rotation) {
    const Harmonic& source = harmonics_[move.source];
    const int32_t sourceBin = nearestBin(source.position);
    const float landing = move.target - source.position + sourceBin;  // where that bin has to go
    const auto targetBin = static_cast<int32_t>(landing);
    const BandShift band{.shift = sourceBin - targetBin,
                         .fraction = landing - targetBin,
                         .cosine = static_cast<float>(std::cos(double{rotation})),
                         .sine = static_cast<float>(std::sin(double{rotation})),
                         .gain = move.gain};
    int32_t end = 0;
    for (size_t c = 0; c < channels_; ++c)
        end = addBand(spectra_[c], inputCopy(c), fftSize_, source.lowerEdge, source.upperEdge, band);
    return end;
}

/// In a packed spectrum the bins above any one lie together, on both sides of the Nyquist value.
void CFDVoicePitchShiftPlugin::passAbove(int32_t bin) {
    const size_t first = bin + 1;
    for (size_t c = 0; c < channels_ && first < bins_; ++c) {
        std::copy(inputCopy(c) + first, inputCopy(c) + fftSize_ - bin, spectra_[c] + first);
        spectra_[c][bins_] = 0;
    }
}

void CFDVoicePitchShiftPlugin::mixResidual() {
    RemoveHarmonics();
    const float fade = (1 - kResidualFloor) * (voicingWeight_ - kResidualKnee) / (1 - kResidualKnee);
    const float residualGain = std::min(1.0f, 1 - fade) * kResidualGain;
    const float harmonicGain = kHarmonicGain * (options_.voicingWeightedHarmonics ? voicingWeight_ : 1);
    for (size_t c = 0; c < channels_; ++c) {
        std::transform(
            spectra_[c], spectra_[c] + fftSize_, inputCopy(c), spectra_[c],
            [=](float harmonic, float rest) { return harmonicGain * harmonic + residualGain * rest; });
        spectra_[c][bins_] = 0;
    }
}

/// From the copies of the input.
void CFDVoicePitchShiftPlugin::RemoveHarmonics() {
    if (pitchHz_ == 0)
        return;
    const auto end = static_cast<uint32_t>(std::min(sampleRate_ / 2, kHighestRemovedHz) / pitchHz_);
    for (uint32_t h = 1; h < end; ++h) {
        const size_t bin = std::max<size_t>(nearestBin(h * pitchHz_ * binsPerHz_), kKernelHalfWidth + 1);
        for (size_t c = 0; c < channels_ && bin + kKernelHalfWidth < bins_; ++c) {
            subtractPeak(inputCopy(c) + bin, windowKernel_);
            subtractPeak(inputCopy(c) + fftSize_ - bin, windowKernel_);
        }
    }
}

}  // namespace qvapo
