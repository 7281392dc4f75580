#include "Effects/VoiceEffects/PluginGraph/FDAudioPlugin.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

#include "DSP/Primitives/Float4.h"

namespace qvapo {
namespace {

constexpr float kLowestPitchHz = 100;
constexpr float kHighestPitchHz = 1200;
constexpr float kPitchBandLowHz = 250;
constexpr float kPitchBandHighHz = 2000;

constexpr int32_t kPartialHalfWidthBins = 6;
constexpr int32_t kKernelValuesPerBin = 32;

void growTo(std::vector<float>& values, size_t size) {
    if (values.size() < size)
        values.assign(size, 0);
}

}  // namespace

CFDAudioPlugin::CFDAudioPlugin(SharedServices services, std::string_view name, uint16_t inputs,
                               uint16_t outputs)
    : CAudioPlugin(std::move(services), name, inputs, Domain::Frequency, outputs, Domain::Frequency) {}

// ---- Measurements

void CFDAudioPlugin::EnsureBuffers(uint32_t fftSize, uint16_t channels) {
    growTo(power_, fftSize / 2 + 1);
    growTo(binList_, fftSize / 2 + 1);
    if (channelChoice_ == ChannelChoice::MeanOfFirstTwo && channels >= 2)
        growTo(mix_, fftSize);
}

void CFDAudioPlugin::SelectFrame(std::span<float* const> spectra, uint32_t fftSize) {
    EnsureBuffers(fftSize, static_cast<uint16_t>(spectra.size()));
    fftSize_ = fftSize;
    if (channelChoice_ == ChannelChoice::First || spectra.size() == 1) {
        spectrum_ = spectra[0];
    } else if (channelChoice_ == ChannelChoice::Second) {
        spectrum_ = spectra[1];
    } else if (channelChoice_ == ChannelChoice::MeanOfFirstTwo) {
        std::transform(spectra[0], spectra[0] + fftSize, spectra[1], mix_.begin(),
                       [](float first, float second) { return (first + second) * 0.5f; });
        spectrum_ = mix_.data();
    }
}

void CFDAudioPlugin::ComputePowerSpectrum() {
    if (!spectrum_)
        return;
    const size_t n = fftSize_;
    const float* x = spectrum_;
    float* powers = power_.data();
    for (size_t k = 1; k < n / 2; ++k)
        powers[k] = x[k] * x[k] + x[n - k] * x[n - k];
    powers[0] = x[0] * x[0];
    powers[n / 2] = x[n / 2] * x[n / 2];
    totalPower_ = sumOverSamples(n / 2 + 1, [=](auto at) { return at.load(powers); });
}

std::span<const float> CFDAudioPlugin::FindPeaks() {
    if (fftSize_ == 0)
        return {};
    const size_t bins = fftSize_ / 2;
    size_t count = 0;
    for (size_t k = 3; k + 2 < bins; ++k) {
        if (power_[k] > std::max({power_[k - 2], power_[k - 1], power_[k + 1], power_[k + 2]})) {
            binList_[count++] = k;
            k += 2;
        }
    }
    binList_[count] = bins;
    return {binList_.data(), count};
}

std::span<const float> CFDAudioPlugin::BuildHarmonicGrid() {
    if (!(pitchHz_ > 0) || fftSize_ == 0)
        return {};
    const size_t bins = fftSize_ / 2;
    binList_[0] = 0;
    size_t count = 1;
    for (; count < kHighestHarmonicHz / pitchHz_ && count < bins; ++count) {
        binList_[count] = count * pitchHz_ * binsPerHz_;
        if (binList_[count] >= bins) {
            binList_[count] = bins - 1;
            break;
        }
    }
    return {binList_.data(), count};
}

// ---- Pitch

float CFDAudioPlugin::EstimatePitch(float* powers, uint32_t fftSize, float sampleRate) {
    if (!powers)
        return 0;
    binsPerHz_ = fftSize / sampleRate;
    hzPerBin_ = 1 / binsPerHz_;
    const HarmonicSearch search{
        .lowest = kLowestPitchHz * binsPerHz_,
        .highest = kHighestPitchHz * binsPerHz_,
        .firstBin = static_cast<uint32_t>(kPitchBandLowHz * binsPerHz_),
        .endBin = std::min(static_cast<uint32_t>(kPitchBandHighHz * binsPerHz_), fftSize / 2),
    };
    growTo(scores_, static_cast<size_t>(
                        (kHighestPitchHz - kLowestPitchHz) / HarmonicSearch::kStepBins * binsPerHz_ + 2));

    pitchHz_ = 0;
    const float sum = compressPowers(powers, powers, search);
    if (!(sum > 0))
        return 0;

    // With the mean taken out, a harmonic that falls into a valley counts against its candidate.
    const float bandBins = search.endBin - search.firstBin;
    std::transform(powers, powers + search.endBin, powers, [=](float x) { return x * bandBins / sum - 1; });
    const Candidate best = searchHarmonics(powers, search, scores_);
    pitchHz_ = best.index * HarmonicSearch::kStepBins * hzPerBin_ + kLowestPitchHz;
    return pitchHz_;
}

float CFDAudioPlugin::compressPowers(float* out, const float* powers, const HarmonicSearch& search) {
    float sum = 0;
    for (size_t k = search.firstBin; k < search.endBin; ++k) {
        out[k] = std::sqrt(std::sqrt(powers[k]));
        sum += out[k];
    }
    return sum;
}

CFDAudioPlugin::Candidate CFDAudioPlugin::searchHarmonics(const float* magnitudes,
                                                          const HarmonicSearch& search,
                                                          std::span<float> scores) {
    const float firstBin = search.firstBin;
    const float endBin = search.endBin;
    const auto scoreOf = [=](float fundamental) {
        float h = 1;
        while (h * fundamental < firstBin)
            ++h;
        for (float score = 0;; ++h) {
            const float rounding = h * fundamental + 0.5f;
            if (rounding >= endBin)
                return score;
            score += magnitudes[static_cast<int32_t>(rounding)];
        }
    };

    Candidate best;
    float fundamental = search.lowest;
    for (uint32_t i = 0; i < scores.size() && fundamental < search.highest; ++i) {
        scores[i] = scoreOf(fundamental);
        if (scores[i] > best.score)
            best = {i, scores[i]};
        fundamental += HarmonicSearch::kStepBins;
    }
    return best;
}

// ---- Partials

// Shrinking the window in time stretches its spectrum by as much.
void CFDAudioPlugin::BuildPartialKernel(uint32_t fftSize, uint32_t frameLength, uint16_t windowIndex) {
    const float* window = services().frames.GetWindowData(windowIndex);
    std::vector<float>& kernel = partialKernel_;
    kernel.assign(window ? fftSize : 0, 0);
    if (kernel.empty())
        return;

    const size_t middle = frameLength / 2;
    for (size_t j = 0; j * kKernelValuesPerBin < middle; ++j) {
        kernel[j] = window[middle + j * kKernelValuesPerBin];
        kernel[fftSize - 1 - j] = window[middle - 1 - j * kKernelValuesPerBin];
    }
    RealFftForward(kernel.data(), fftSize, std::countr_zero(fftSize),
                   services().frames.GetSineTable(fftSize));

    const size_t centre = fftSize / 2;
    for (size_t k = 1; k < centre; ++k)
        kernel[centre + k] = kernel[k] / kernel[0];
    for (size_t k = 1; k < centre; ++k)
        kernel[centre - k] = kernel[centre + k];
    kernel[centre] = 1;
}

void CFDAudioPlugin::AddPartial(std::span<float* const> spectra, Partial& partial, float samplePeriod,
                                int32_t hop, const float* amplitudeByBin, bool accumulate) const {
    const auto n = static_cast<int32_t>(partialKernel_.size());
    if (n == 0 || !(partial.hz >= 0 && partial.hz * samplePeriod <= 0.5f))
        return;

    // The frequency on the kernel's fine grid, and the bin nearest to it.
    const int32_t position = nearestBin(kKernelValuesPerBin * partial.hz * samplePeriod * n);
    const int32_t centre = (position + kKernelValuesPerBin / 2 - 1) / kKernelValuesPerBin;
    const float quantisedHz = position * hzPerBin_ / kKernelValuesPerBin;
    partial.phase += quantisedHz * (2 * std::numbers::pi_v<float>)*samplePeriod * hop;

    const float amplitude = amplitudeByBin ? amplitudeByBin[centre] : partial.amplitude;
    const SpectralBin peak{std::cos(partial.phase) * amplitude, std::sin(partial.phase) * amplitude};
    const auto put = [=](float& to, float value) { to = accumulate ? to + value : value; };

    const int32_t reach = std::clamp(centre, 1, kPartialHalfWidthBins) - 1;
    for (int32_t k = centre - reach; k <= std::min(centre + reach, n / 2); ++k) {
        const int32_t offset = k * kKernelValuesPerBin - position;
        const float weight = std::abs(offset) < n / 2 ? partialKernel_[n / 2 + offset] : 0;
        for (float* spectrum : spectra) {
            put(spectrum[k], peak.re * weight);
            if (k != 0 && k != n / 2)
                put(spectrum[n - k], peak.im * weight);
        }
    }
}

}  // namespace qvapo
