#include "Effects/VoiceEffects/PluginGraph/FDVoicePitchShiftPlugin.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "DSP/LumoDSP/VoiceEffects/Intonation.h"

namespace qvapo {
namespace {

constexpr float kAveragingSeconds = 5;
constexpr float kAverageAfterResetHz = 100;
constexpr float kAverageAtStreamStartHz = 130;

constexpr float kQuiverHz = 6;
constexpr float kQuiversPerContour = 3;
constexpr float kRoundedTurn = 6.2832f;  // the period of the modulators and of the whisper's phases

constexpr float kSearchCurvePointsPerBinPerHz = 6000;  // 600 Hz of candidates, ten to a bin
constexpr size_t kFirstScatteredHarmonic = 15;
constexpr uint32_t kDisplayedHarmonics = 39;
constexpr float kDisplayScale = 0.01f;

/// Moves the phase on and returns the factor for a swing of that depth.
float swing(float& phase, float step, float depth) {
    phase += step;
    if (phase > kRoundedTurn)
        phase -= kRoundedTurn;
    return 1 + depth * std::sin(phase);
}

}  // namespace

CFDVoicePitchShiftPlugin::CFDVoicePitchShiftPlugin(SharedServices services, std::string_view name,
                                                   const VoiceMorphOptions& options)
    : CFDAudioPlugin(std::move(services), name, 1, 1), options_(options) {
    for (uint32_t id = 0; id < kVoiceParamCount; ++id) {
        param_[id] = kVoiceParamInfo[id].neutral;
        RegisterParam(id, param_[id], kVoiceParamInfo[id].name, {0, 1, 1});
    }
    ResetParameters();
}

void CFDVoicePitchShiftPlugin::ResetParameters() {
    for (const VoiceParam param :
         {kFormantFreq1, kFormantFreq2, kFormantFreq3, kEnvModFactor, kPitchVariability})
        takeParam(param, kVoiceParamInfo[param].neutral);
    pitchHz_ = previousRawPitchHz_ = 0;
    averagePitchHz_ = kAverageAfterResetHz;
    sourceClock_ = targetClock_ = 0;
    quiverPhase_ = contourPhase_ = 0;
    firstVoicedFrame_ = true;
}

void CFDVoicePitchShiftPlugin::takeParam(VoiceParam param, float value) {
    if (!kVoiceParamInfo[param].isUsable(value))
        return;
    param_[param] = value;
    if (param <= kFormantFreq3)
        warp_.setTargets({param_[kFormantFreq1], param_[kFormantFreq2], param_[kFormantFreq3]});
}

// ---- Formats

void CFDVoicePitchShiftPlugin::OnReset() {
    std::ranges::fill(harmonics_, Harmonic{});
    std::ranges::fill(sourcePhases_, 0.0f);
    std::ranges::fill(targetPhases_, 0.0f);
}

void CFDVoicePitchShiftPlugin::OnInputFormatChanged() {
    const PortFormat& in = input().format();
    output().format().CopyFrom(&in);
    output().format().SetHalfSpectrumFlag(true);
    if (in.sampleRate == 0 || in.fftSize == 0)
        return;

    const bool resized = in.sampleRate != sampleRate_ || in.channels != channels_ || in.fftSize != fftSize_;
    sampleRate_ = in.sampleRate;
    channels_ = in.channels;
    fftSize_ = in.fftSize;
    bins_ = fftSize_ / 2;
    frameLength_ = in.frameLength;
    hop_ = in.hopSize;
    binsPerHz_ = fftSize_ / sampleRate_;
    hzPerBin_ = sampleRate_ / fftSize_;
    if (resized)
        AllocateWorkArrays();

    buildWindowKernel(in.windowIndex);
    sourceClock_ = targetClock_ = 0;
    averagePitchHz_ = kAverageAtStreamStartHz;
    averagingCoef_ = static_cast<float>(1 - std::pow(0.368, hop_ / (kAveragingSeconds * sampleRate_)));
}

void CFDVoicePitchShiftPlugin::AllocateWorkArrays() {
    const uint32_t size = std::exchange(fftSize_, 0);  // no frame is processed if an allocation throws
    inputCopies_.assign(size_t{channels_} * size, 0);
    magnitudes_.assign(bins_, 0);
    searchCurve_.assign(binBelow(kSearchCurvePointsPerBinPerHz) + 2, 0);
    harmonics_.assign(bins_ + 1, {});
    for (std::vector<float>* phases : {&targetPhases_, &sourcePhases_, &phaseAdvances_})
        phases->assign(bins_ + 1, 0);
    EnsureBuffers(size, channels_);
    fftSize_ = size;
}

void CFDVoicePitchShiftPlugin::buildWindowKernel(uint16_t windowIndex) {
    std::vector<float> spectrum(fftSize_);
    if (const float* window = services().frames.GetWindowData(windowIndex))
        std::copy_n(window, frameLength_, spectrum.begin());
    RealFftForward(spectrum.data(), fftSize_, input().format().fftOrder,
                   services().frames.GetSineTable(fftSize_));
    for (size_t k = 0; k < windowKernel_.size(); ++k) {
        const SpectralBin bin = packedBin(spectrum.data(), fftSize_, k);
        windowKernel_[k] = std::hypot(bin.re, bin.im);
    }
}

// ---- A frame

PluginStatus CFDVoicePitchShiftPlugin::Process() {
    if (HasChangedParams()) {
        for (uint32_t id = 0; id < kVoiceParamCount; ++id)
            takeParam(static_cast<VoiceParam>(id), GetParamValue(id, true, false));
    }
    if (fftSize_ == 0 || !CopyInputToOutput(0, 0, false))
        return PluginStatus::NothingDone;
    CDataFrame& frame = *output().frame();
    spectra_ = frame.channels().first(channels_);
    envelope_ = frame.halfSpectrum().first(std::min<size_t>(bins_, frame.halfSpectrum().size()));

    SelectFrame(spectra_, fftSize_);
    ComputePowerSpectrum();
    ComputeVoicingWeight();
    EstimatePitch();
    BuildHarmonicBands();
    EstimateEnvelope();
    if (options_.analysisOnly)
        return PluginStatus::Ok;

    updatePitchFactor();
    SaveInputSpectra();
    if (options_.noiseSynthesis && !envelope_.empty())
        SynthesizeNoise();
    else if (options_.pitchMarks)
        MorphPitchMarks();
    else
        MorphPhaseVocoder();
    if (options_.envelopeDisplay)
        drawDisplay();
    return PluginStatus::Ok;
}

void CFDVoicePitchShiftPlugin::updatePitchFactor() {
    const float quiverStep = kQuiverHz * kRoundedTurn / sampleRate_ * hop_;
    pitchFactor_ =
        intonationRatio(pitchHz_, averagePitchHz_, param_[kPitchVariability]) * param_[kPitchModFactor];
    pitchFactor_ *= swing(quiverPhase_, quiverStep, param_[kQuiverDepth]);
    pitchFactor_ *= swing(contourPhase_, quiverStep / kQuiversPerContour, param_[kContourDepth]);
    if (options_.mapping == VoiceMorphOptions::Mapping::OctaveDown)
        pitchFactor_ = 0.5f;  // for the pitch marks too, or the odd harmonics would cancel between frames
}

/// Moves the input aside, and leaves the output frame empty.
void CFDVoicePitchShiftPlugin::SaveInputSpectra() {
    for (size_t c = 0; c < channels_; ++c) {
        std::copy_n(spectra_[c], fftSize_, inputCopy(c));
        std::fill_n(spectra_[c], fftSize_, 0.0f);
    }
}

/// From 0 to 1, in 32767 steps. The generator is the plug-in's own, so streams neither lock nor interfere.
float CFDVoicePitchShiftPlugin::random() {
    constexpr uint32_t kLargest = 32767;
    randomState_ = randomState_ * 1664525u + 1013904223u;
    return static_cast<float>(randomState_ >> 17) / kLargest;
}

void CFDVoicePitchShiftPlugin::SynthesizeNoise() {
    for (float* spectrum : spectra_) {
        for (size_t k = 1; k < bins_; ++k) {
            const float phase = random() * kRoundedTurn;
            spectrum[k] = std::cos(phase) * envelope_[k];
            spectrum[fftSize_ - k] = std::sin(phase) * envelope_[k];
        }
    }
}

void CFDVoicePitchShiftPlugin::RandomizePhases() {
    for (size_t h = kFirstScatteredHarmonic; h < bins_; ++h)
        targetPhases_[h] = random() * kTurn;
}

/// The lower half of the buffer gets a line at each harmonic, the upper half the scores of the pitch search.
void CFDVoicePitchShiftPlugin::drawDisplay() {
    const size_t half = envelope_.size() / 2;
    if (half == 0)
        return;
    std::fill(envelope_.begin() + 1, envelope_.begin() + half, 0.0f);
    for (uint32_t h = 1; pitchHz_ > 0 && h <= kDisplayedHarmonics; ++h)
        envelope_[std::min<size_t>(nearestBin(h * pitchHz_ * binsPerHz_), bins_ - 1)] = envelope_[0];
    for (size_t k = 1; k < std::min(searchCurve_.size(), half); ++k) {
        const float score = searchCurve_[k] = std::max(searchCurve_[k], voicingThreshold_);
        envelope_[half + k] = score * score * score * kDisplayScale;
    }
}

}  // namespace qvapo
