// What the graph's voice morph measures in a frame: voicing, pitch, harmonic bands and envelope.

#include <algorithm>
#include <cmath>
#include <utility>

#include "DSP/Primitives/Float4.h"
#include "Effects/VoiceEffects/PluginGraph/FDVoicePitchShiftPlugin.h"

namespace qvapo {
namespace {

// A vowel has nearly all its power between these.
constexpr float kVoicedBandLowHz = 100;
constexpr float kVoicedBandHighHz = 5000;
constexpr float kLevelGateDb = -30;

// The pitch is sought between the first two, among the harmonics between the others.
constexpr float kLowestPitchHz = 50;
constexpr float kHighestPitchHz = 650;
constexpr float kSearchLowHz = 80;
constexpr float kSearchHighHz = 3000;

/// The voicing scale at which the threshold is twice the root of the pitch periods in a frame.
constexpr float kReferenceVoicingScale = 2.6f;

constexpr int32_t kLowestBandEdge = 2;  // the bins below hold the window's image of any offset

// The tilt compares a band that holds the upper formants with one that holds the hiss of a fricative.
constexpr float kFormantBandLowHz = 1000;
constexpr float kFormantBandHighHz = 4000;
constexpr float kHissBandLowHz = 5000;
constexpr float kHissBandHighHz = 8000;

}  // namespace

float CFDVoicePitchShiftPlugin::bandPower(uint32_t firstBin, uint32_t endBin) {
    endBin = std::min(endBin, bins_);
    if (firstBin >= endBin)
        return 0;
    const float* powers = power().data() + firstBin;
    return sumOverSamples(endBin - firstBin, [=](auto at) { return at.load(powers); });
}

void CFDVoicePitchShiftPlugin::ComputeVoicingWeight() {
    const uint32_t low = binBelow(kVoicedBandLowHz);
    const uint32_t high = std::max(low, binBelow(std::min(sampleRate_ / 2, kVoicedBandHighHz)));
    const float voiced = bandPower(low, high);
    const float total = voiced + bandPower(high, bins_);
    if (!(total > 0 && std::isfinite(total))) {  // one bad frame must not spoil the average for good
        voicingWeight_ = 0;
        return;
    }
    const float levelDb = 20 * std::log10(total / fftSize_);
    const float gate = levelDb < kLevelGateDb ? std::pow(10.0f, (levelDb - kLevelGateDb) * 0.05f) : 1;
    voicingWeight_ = gate * (voiced / total);
}

bool CFDVoicePitchShiftPlugin::IsSpectrumTiltVoiced() {
    if (power().size() <= bins_)
        return true;
    const float formants = bandPower(binBelow(kFormantBandLowHz), binsBelow(kFormantBandHighHz));
    const float hiss = bandPower(binBelow(kHissBandLowHz), binsBelow(kHissBandHighHz));
    return std::sqrt(formants) > voicingScale_ * 0.5f * std::sqrt(hiss);
}

void CFDVoicePitchShiftPlugin::EstimatePitch() {
    const HarmonicSearch search{.lowest = binsPerHz_ * kLowestPitchHz,
                                .highest = binsPerHz_ * kHighestPitchHz,
                                .firstBin = binBelow(kSearchLowHz),
                                .endBin = std::min(binBelow(kSearchHighHz), bins_)};
    const float sum = compressPowers(magnitudes_.data(), power().data(), search);
    if (!(sum > 0)) {
        pitchHz_ = previousRawPitchHz_ = 0;
        return;
    }
    const float scale = search.endBin / sum;
    for (size_t k = search.firstBin; k < search.endBin; ++k)
        magnitudes_[k] = magnitudes_[k] * scale - 1;

    const Candidate best = searchHarmonics(magnitudes_.data(), search, searchCurve_);
    const float hz = best.index * HarmonicSearch::kStepBins * hzPerBin_ + kLowestPitchHz;
    voicingThreshold_ =
        std::sqrt(frameLength_ * hz / sampleRate_) * 2 * voicingScale_ / kReferenceVoicingScale;
    const float raw = best.score > voicingThreshold_ ? hz : 0;

    // The previous finding bridges one unvoiced frame.
    const float previous = std::exchange(previousRawPitchHz_, raw);
    pitchHz_ = raw > 0 ? raw : previous;
    if (pitchHz_ > 0) {
        const float step = averagePitchHz_ != 0 ? averagingCoef_ * voicingWeight_ : 1;
        averagePitchHz_ = (1 - step) * averagePitchHz_ + step * pitchHz_;
    }
}

void CFDVoicePitchShiftPlugin::BuildHarmonicBands() {
    harmonicCount_ = 0;
    if (!(pitchHz_ > 0))
        return;
    uint32_t h = 1;
    for (; h * pitchHz_ < kHighestHarmonicHz && h < bins_; ++h) {
        const float position = h * pitchHz_ * binsPerHz_;
        if (position >= bins_)
            break;
        Harmonic& below = harmonics_[h - 1];
        below.upperEdge = nearestBin((below.position + position) * 0.5f);
        harmonics_[h] = {.position = position, .lowerEdge = std::max(below.upperEdge + 1, kLowestBandEdge)};
    }
    Harmonic& last = harmonics_[h - 1];
    last.upperEdge = nearestBin(last.position + 0.5f * pitchHz_ * binsPerHz_);
    harmonicCount_ = h;
}

/// Straight lines from the peak of each harmonic to that of the next.
void CFDVoicePitchShiftPlugin::EstimateEnvelope() {
    if (pitchHz_ == 0)
        std::ranges::fill(envelope_, 1.0f);
    if (harmonicCount_ <= 2 || envelope_.empty())
        return;

    const std::span<float> powers = power();
    const auto midpointBelow = [&](uint32_t h) {
        return static_cast<int32_t>(harmonics_[h - 1].position + harmonics_[h].position) / 2;
    };
    int32_t previous = std::max(nearestBin(harmonics_[1].position), 1);
    std::fill_n(envelope_.begin(), previous, std::sqrt(powers[previous]));
    for (uint32_t h = 2; h + 1 < harmonicCount_; ++h) {
        const int32_t bin = std::max(nearestBin(harmonics_[h].position), previous);
        powers[bin] = *std::max_element(&powers[midpointBelow(h)], &powers[midpointBelow(h + 1)] + 1);
        const float start = std::sqrt(powers[previous]);
        const float slope = (std::sqrt(powers[bin]) - start) / std::max(bin - previous, 1);
        for (int32_t k = previous; k < bin; ++k)
            envelope_[k] = start + slope * (k - previous);
        previous = bin;
    }
    std::fill(envelope_.begin() + previous, envelope_.end(), float{envelope_[previous - 1]});
}

}  // namespace qvapo
