#include "Effects/VoiceEffects/PluginGraph/VoiceModManager.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qvapo {
namespace {

constexpr float kFrameMs = 45;  // resolves the harmonics of a low voice
constexpr float kVoicingScale = 1.2f;
constexpr uint32_t kMorphOwner = 0;

/// Any block size does for carrying the formats, before the hop is known.
constexpr uint32_t kProvisionalBlockFrames = 4096;

/// More runs than this cannot help a graph that delivers nothing.
constexpr int kMostRuns = 10;

/// Each domain has two output ports in the ring.
constexpr size_t kFramesPerDomain = 2;

/// By the manager's number.
constexpr std::array<VoiceParam, kVoiceParamCount> kParamOfNumber{
    kPitchModFactor, kEnvModFactor,     kFormantFreq1, kFormantFreq2,
    kFormantFreq3,   kPitchVariability, kQuiverDepth,  kContourDepth};

int32_t numberOf(uint32_t param) {
    return static_cast<int32_t>(std::ranges::find(kParamOfNumber, param) - kParamOfNumber.begin());
}

void describe(PortFormat& format, int32_t sampleRate, uint16_t channels) {
    format.SetSampleRate(static_cast<float>(std::max(sampleRate, 0)));
    format.SetChannelCount(channels);
    format.SetBlockFrames(kProvisionalBlockFrames);
}

}  // namespace

CVoiceModManager::CVoiceModManager(std::string_view name)
    : CAudioPlugin(std::make_shared<GraphServices>(), name, 1, Domain::Time, 1, Domain::Time),
      morph_(sharedServices(), "FDVoiceMod") {
    morph_.SetPluginId(kMorphOwner);
    params().StorePreset(0);  // the neutral voice
}

std::unique_ptr<CFDAnalysisPlugin> CVoiceModManager::makeAnalysis() const {
    auto analysis = std::make_unique<CFDAnalysisPlugin>(sharedServices(), "Analysis");
    analysis->SetFrameDuration(kFrameMs);
    analysis->SetHopMode(CFDAnalysisPlugin::HopMode::QuarterFrame);
    return analysis;
}

uint32_t CVoiceModManager::Init(int32_t sampleRate, uint16_t channels, bool copySamples) {
    ReleaseGraph();
    analysis_ = makeAnalysis();
    synthesis_ = std::make_unique<CFDSynthesisPlugin>(sharedServices(), "Synthesis");
    copySamples_ = copySamples;

    morph_.ResetParameters();
    morph_.RequestReset();
    morph_.setVoicingScale(kVoicingScale);
    params().SelectPreset(preset_);

    connectRing();
    describe(output().format(), sampleRate, channels);
    Step(true);
    const uint32_t hop = analysis_->hopSize();
    if (hop == 0 || channels == 0) {
        ReleaseGraph();
        return 0;
    }

    output().format().SetBlockFrames(hop);
    synthesis_->SetHopSize(hop);
    primeWithSilence();
    services().frames.reserveFrames(output().format(), kFramesPerDomain);
    services().frames.reserveFrames(morph_.GetOutputPort(0)->format(), kFramesPerDomain);
    return hop_ = hop;
}

void CVoiceModManager::connectRing() {
    Connect(0, *analysis_, 0);
    analysis_->Connect(0, morph_, 0);
    morph_.Connect(0, *synthesis_, 0);
    synthesis_->Connect(0, *this, 0);
    synthesis_->setStepsDownstream(false);  // the manager fetches its block itself
}

void CVoiceModManager::primeWithSilence() {
    for (int run = 0; run < kMostRuns; ++run) {
        UpdateFormats();
        output().AcquireFrame();
        std::fill_n(output().GetChannelData(0), output().format().bufferSize(), 0.0f);
        output().PublishFrame();
        analysis_->Run();
        input().MarkConsumed(true);
        if (synthesis_->HasOutput() && analysis_->IsPrimed(analysis_->hopSize()))
            return;
    }
}

void CVoiceModManager::ReleaseGraph() {
    hop_ = 0;
    analysis_.reset();
    synthesis_.reset();
}

uint32_t CVoiceModManager::GetHopSize(int32_t sampleRate) {
    CAudioPlugin source(sharedServices(), name(), 0, Domain::Time, 1, Domain::Time);
    const auto analysis = makeAnalysis();
    source.Connect(0, *analysis, 0);
    describe(source.GetOutputPort(0)->format(), sampleRate, 1);
    analysis->UpdateFormats();
    return analysis->hopSize();
}

void CVoiceModManager::Process(const float* in, float* out) {
    if (hop_ == 0)
        return;
    const size_t samples = output().format().bufferSize();
    output().AcquireFrame();
    if (copySamples_)
        std::copy_n(in, samples, output().GetChannelData(0));
    output().PublishFrame();

    const CAudioOutputPort& result = *synthesis_->GetOutputPort(0);
    for (int run = 0; run < kMostRuns && !result.IsPublished(); ++run)
        analysis_->Run();
    if (copySamples_ && result.frame())
        std::copy_n(result.GetChannelData(0), samples, out);
    input().MarkConsumed(true);
}

float CVoiceModManager::GetParam(int32_t number) const {
    if (number >= 0 && number < kPreset)
        return params().GetValue(kMorphOwner, kParamOfNumber[number], false, false);
    return number == kPreset ? preset_ : 0;
}

void CVoiceModManager::SetParam(int32_t number, float value) {
    if (number >= 0 && number < kPreset) {
        params().SetValue(kMorphOwner, kParamOfNumber[number], value);
    } else if (number == kPreset && std::abs(value) < 0x1p31f) {
        preset_ = static_cast<int32_t>(value);
        params().SelectPreset(preset_);
    }
}

// ---- The handle

uint32_t CVoiceModHandle::Init(int32_t sampleRate, uint16_t channels, int32_t sampleFormat) {
    if (!manager_ || sampleFormat != kFloatSamples)
        return 0;
    return manager_->Init(sampleRate, channels, true) * channels * sizeof(float);
}

uint32_t CVoiceModHandle::GetBlockBytes(int32_t sampleRate, uint16_t channels, int32_t sampleFormat) {
    if (!manager_ || sampleFormat != kFloatSamples)
        return 0;
    return manager_->GetHopSize(sampleRate) * channels * sizeof(float);
}

void CVoiceModHandle::ReleaseGraph() {
    if (manager_)
        manager_->ReleaseGraph();
}

void CVoiceModHandle::Process(const float* in, float* out) {
    if (manager_)
        manager_->Process(in, out);
}

float CVoiceModHandle::GetParam(uint32_t param) const {
    return manager_ && param < kVoiceParamCount ? manager_->GetParam(numberOf(param)) : 0;
}

void CVoiceModHandle::SetParam(uint32_t param, float value) {
    if (manager_ && param < kVoiceParamCount)
        manager_->SetParam(numberOf(param), value);
}

}  // namespace qvapo
