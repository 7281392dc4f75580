#include "Effects/VoiceCapture/Aec/AECEfxMod.h"

#include <algorithm>

#include "DSP/LumoDSP/VoiceCapture/Aec/Aec.h"
#include "DSP/LumoDSP/VoiceCapture/Aec/AecDelayEstimator.h"
#include "DSP/Primitives/ChannelDelay.h"
#include "Effects/VoiceCapture/Aec/WasapiRef.h"
#include "Module/EffectTypes.h"
#include "Module/SpeakerConfig.h"
#include "Module/VoiceModuleKeyList.h"
#include "Platform/Apo/ApoInterfaces.h"

namespace qvapo {
namespace {

/// The most frames of the reference that are asked for at once.
constexpr uint32_t kPieceFrames = 1024;

// These size buffers.
constexpr param_range kDelayRangeMs{0, 1000};
constexpr param_range kWindowRangeMs{1, 2000};

float orDefault(float value, param_range range, float fallback) {
    return range.contains(value) ? value : fallback;
}

}  // namespace

struct CAECEfxMod::Engine {
    struct Channel {
        std::array<float, kPieceFrames> reference{};
        AecSpectrum spectrum;
        stft_state synthesis;
        std::array<float, kMaxVoiceHop> overlap{};
    };

    size_t channelCount = 1;
    std::array<Channel, kAecChannels> channels;
    /// Every channel of the stream goes through it alike, the cancelled microphones first, so that a delay
    /// that the search moves takes them all at the same sample.
    ChannelDelay captureDelay;

    /// The other channels, held back further by as much as the analysis and the synthesis delay the
    /// cancelled ones: three quarters of a frame.
    ChannelDelay frameDelay;
    AecState core;
    AecStage2State search;
};

// The container asks for the block size before the rate is final, so it is a multiple of every hop.
CAECEfxMod::CAECEfxMod(Variant variant, std::unique_ptr<RefSource> source)
    : CSettingsEfxMod(
          {.blockSize = kMaxVoiceHop, .formats = Formats::PlanarFloat, .effect = kEffectEchoCancellation}),
      readOffsetMs_(kAecReadOffsetKey, 0.0f, [](float ms) { return kDelayRangeMs.contains(ms); }),
      sourceGiven_(source != nullptr),
      source_(std::move(source)) {
    bindEnable(PKEY_QV_AEC_1);
    bind(fineDelayMs_, referenceDelayMs_, stepScale_, postFilter_, postThresholdDb_, noiseSuppression_,
         noiseStrength_, delayTracking_, postFloorDb_, residualSuppression_, tuning_, useTuning_);
    VoiceModuleKeyList::GetInstance().Add(PKEY_QV_AEC_1);
    if (variant == Variant::NoDelaySearch)
        ClearVariantSettings();
}

CAECEfxMod::~CAECEfxMod() { VoiceModuleKeyList::GetInstance().Remove(PKEY_QV_AEC_1); }

HRESULT CAECEfxMod::ClearVariantSettings() {
    search_ = STAGE2_OFF;
    referenceDelayMs_.reset(0);
    captureDelayMs_ = 0;
    return S_OK;
}

HRESULT CAECEfxMod::initialize() {
    LoadSettings();
    const std::wstring deviceId = read(PKEY_QV_AEC_13, std::wstring());
    if (sourceGiven_)
        source_->SetDeviceId(deviceId.c_str());
    else
        CreateWasapiRef(deviceId);
    return S_OK;
}

void CAECEfxMod::LoadSettings() {
    const auto readWithin = [&](const Key<float>& key, param_range range, float& value) {
        value = orDefault(read(key, value), range, value);
    };
    load(readOffsetMs_);
    readWithin(kAecCaptureDelayKey, kDelayRangeMs, captureDelayMs_);
    search_ = read(kAecSearchKey, search_);
    readWithin(kAecMicrophoneWindowKey, kWindowRangeMs, microphoneWindowMs_);
    readWithin(kAecReferenceWindowKey, kWindowRangeMs, referenceWindowMs_);
    if (microphoneWindowMs_ > referenceWindowMs_) {
        microphoneWindowMs_ = kDefaultMicrophoneWindowMs;
        referenceWindowMs_ = kDefaultReferenceWindowMs;
    }
    lagStepFactor_ = read(kAecLagStepKey, lagStepFactor_);
    correlationLength_ = read(kAecCorrelationLengthKey, correlationLength_);
}

void CAECEfxMod::CreateWasapiRef(const std::wstring& deviceId) {
    source_.reset();
    guarded([&] {  // without a source the module still suppresses noise
        source_ = std::make_unique<WasapiRef>();
        source_->SetDeviceId(deviceId.c_str());
        return S_OK;
    });
}

void CAECEfxMod::onChange(const PROPERTYKEY& key, const PROPVARIANT& value) {
    readOffsetMs_.accept(key, value);
}

bool CAECEfxMod::ReportAudioEffect(std::vector<GUID>& ids) {
    const bool enabled = CSettingsEfxMod::ReportAudioEffect(ids);
    if (enabled && noiseSuppression_.pending())
        ids.push_back(kEffectNoiseSuppression);
    return enabled;
}

HRESULT CAECEfxMod::reserve() {
    AllocateCore();
    UpdateCaptureDelays();
    if (source_)
        source_->SetTargetRate(engine_->core.sampleRate);
    return S_OK;
}

void CAECEfxMod::AllocateCore() {
    const uint32_t fftSize = voiceFftSize(inFormat_.sampleRate);
    const auto layoutOf = [](const EfxFormat& format, const EfxFormat& otherSide) {
        return CaptureMaskToSpeakerConfig(CopyFormatFillMask(format, otherSide).channelMask,
                                          kSpeakerConfigMono);
    };
    core_config format = baseRateConfig();
    format.inLayout = layoutOf(inFormat_, outFormat_);
    format.outLayout = layoutOf(outFormat_, inFormat_);
    format.blockFrames = fftSize / 2;
    const uint32_t channels = format.outLayout == kSpeakerConfigMono ? 1 : 2;
    const auto samplesIn = [&](float ms) { return aec_samples_in(ms, format.sampleRate); };

    auto engine = std::make_unique<Engine>();
    engine->channelCount = channels;
    engine->captureDelay.reserve(std::max(inFormat_.channelCount, channels), samplesIn(kDelayRangeMs.max));
    const uint32_t frameDelay = 3 * fftSize / 4;
    engine->frameDelay.reserve(inFormat_.channelCount - std::min(inFormat_.channelCount, channels),
                               frameDelay);
    engine->frameDelay.setDelay(frameDelay);
    for (Engine::Channel& channel : std::span(engine->channels).first(channels)) {
        istft_init(channel.synthesis, nullptr,
                   {fftSize, &aec_output_window(fftSize), channel.overlap.data()});
    }
    aec_init(engine->core, format, {channels, fftSize});

    aec_stage2_init(
        engine->search, format,
        {samplesIn(referenceWindowMs_), samplesIn(microphoneWindowMs_), correlationLength_, lagStepFactor_});
    aec_stage2_set_param(engine->search, STAGE2_RUN_STATE, search_);
    aec_stage2_set_param(engine->search, STAGE2_MICROPHONE_MS, microphoneWindowMs_);
    aec_stage2_set_param(engine->search, STAGE2_REFERENCE_MS, referenceWindowMs_);
    engine_ = std::move(engine);
}

void CAECEfxMod::PushCoreParameters() {
    readOffsetMs_.commit(false);
    const std::pair<aec_param, float> values[] = {
        {AEC_MODE, active() ? AEC_MODE_CANCEL : AEC_MODE_PASS},
        {AEC_FINE_DELAY_MS, fineDelayMs_.live()},
        {AEC_DELAY_MS, referenceDelayMs_.live()},
        {AEC_STEP_SCALE, stepScale_.live()},
        {AEC_POST_FILTER, postFilter_.live()},
        {AEC_POST_THRESHOLD_DB, postThresholdDb_.live()},
        {AEC_NOISE_REDUCTION, asParam(noiseSuppression_.live())},
        {AEC_NOISE_STRENGTH, noiseStrength_.live()},
        {AEC_DELAY_TRACKING, delayTracking_.live()},
        {AEC_POST_FLOOR_DB, postFloorDb_.live()},
        {AEC_RESIDUAL_SUPPRESSION, residualSuppression_.live()},
        {AEC_MICROPHONES, static_cast<float>(engine_->channelCount)},
    };
    for (const auto& [index, value] : values)
        aec_set_param(engine_->core, index, value);

    const bool tuned = useTuning_.live() || processingMode_ == AUDIO_SIGNALPROCESSINGMODE_SPEECH;
    for (uint32_t i = 0; i < tuning_.size(); ++i)
        aec_set_param(engine_->core, AEC_COHERENT_BAND + i, tuned ? tuning_[i].live() : kAecDefaultTuning[i]);
}

void CAECEfxMod::start() {
    if (source_ && active())
        source_->Start();
    lastEstimateMs_ = 0;
}

void CAECEfxMod::release() {
    if (source_)
        source_->Stop();
    engine_.reset();
}

// A switch-on between blocks also starts the reference and reports it; at a lock start() does so, and the
// delay found must not be searched for again at each lock, so this stays out of clearAudio().
HRESULT CAECEfxMod::ApplyPendingChanges() {
    const bool wasProcessing = isProcessing();
    const HRESULT result = CSettingsEfxMod::ApplyPendingChanges();
    if (!wasProcessing && isProcessing()) {
        UpdateStatus();
        if (source_)
            source_->Start();
    }
    return result;
}

// The echo paths stay: they are right again once the echo is back at its place.
void CAECEfxMod::clearAudio() {
    if (!engine_)
        return;
    aec_clear_history(engine_->core);
    engine_->captureDelay.clear();
    engine_->frameDelay.clear();
    for (Engine::Channel& channel : engine_->channels)
        channel.overlap.fill(0);
}

HRESULT CAECEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    const HRESULT result = pull(frames, buffer);
    if (FAILED(result) || !isProcessing())
        return result;
    SpeakerSet slots{buffer.data[kFrontLeft], buffer.data[kFrontRight]};  // the cancelled ones, then the rest
    const auto microphones = std::span(slots).first(engine_->channelCount);
    if (std::ranges::count(microphones, nullptr) > 0)
        return result;

    const auto isMicrophone = [&](float* channel) { return std::ranges::count(microphones, channel) > 0; };
    const auto end =
        std::ranges::remove_copy_if(ChannelList(buffer), slots.begin() + microphones.size(), isMicrophone)
            .out;
    const std::span channels(slots.begin(), end);
    const auto others = channels.subspan(microphones.size());

    for (uint32_t done = 0; done < frames; done += kPieceFrames) {
        const uint32_t piece = std::min(frames - done, kPieceFrames);
        if (engine_->captureDelay.delay() > 0)
            engine_->captureDelay.process(channels, piece);
        processPiece(microphones, piece);
        engine_->frameDelay.process(others, piece);
        advanceChannels(channels, piece);
    }
    return result;
}

void CAECEfxMod::readReference(uint32_t frames) {
    const std::array<float*, kAecChannels> buffers{engine_->channels[0].reference.data(),
                                                   engine_->channels[1].reference.data()};
    const Channels references = std::span(buffers).first(engine_->channelCount);
    if (source_ && source_->Read(references, frames, static_cast<uint32_t>(readOffsetMs_.live())))
        return;
    if (lastEstimateMs_ != 0)
        UpdateStatus();
    FillChannels(references, frames, 0.0f);
}

void CAECEfxMod::processPiece(Channels microphones, uint32_t frames) {
    Engine& engine = *engine_;
    readReference(frames);

    band_table io;
    for (size_t c = 0; c < microphones.size(); ++c) {
        Engine::Channel& channel = engine.channels[c];
        io.in[c] = microphones[c];
        io.inAux[c] = channel.reference.data();
        io.out[c] = channel.spectrum.re.data();
        io.outAux[c] = channel.spectrum.im.data();
    }

    const auto block = static_cast<uint32_t>(engine.core.blockFrames);
    for (uint32_t done = block; done <= frames; done += block) {
        aec_stage2_process(engine.search, io);
        followDelaySearch();
        aec_process(engine.core, io);
        for (size_t c = 0; c < microphones.size(); ++c)
            istft_process(engine.channels[c].synthesis, io.out[c], io.outAux[c], io.in[c]);
        advanceChannels(io.in, block);
        advanceChannels(io.inAux, block);
    }
}

void CAECEfxMod::followDelaySearch() {
    AecStage2State& search = engine_->search;
    const float state = search.live[STAGE2_RUN_STATE];
    if (state == STAGE2_FOUND || state == STAGE2_ENDED) {
        lastEstimateMs_ = search.live[STAGE2_ESTIMATE_MS];
        if (state == STAGE2_FOUND || lastEstimateMs_ != 0)
            ApplyDelayEstimate();
    }
    if (state == STAGE2_FOUND)
        aec_stage2_resume(search);
    else if (state == STAGE2_ENDED || state == STAGE2_ENDED_EMPTY)
        aec_stage2_set_param(search, STAGE2_RUN_STATE, STAGE2_OFF);
}

void CAECEfxMod::ApplyDelayEstimate() {
    // The search hears the microphone after the capture delay, and the reference before the core's.
    const float echoDelayMs = lastEstimateMs_ - captureDelayMs_;
    const float referenceDelayMs = std::max(echoDelayMs, 0.0f);
    referenceDelayMs_.reset(referenceDelayMs);
    aec_set_param(engine_->core, AEC_DELAY_MS, referenceDelayMs);
    captureDelayMs_ = std::clamp(-echoDelayMs, kDelayRangeMs.min, kDelayRangeMs.max);
    UpdateCaptureDelays();
}

void CAECEfxMod::UpdateCaptureDelays() {
    const uint32_t frames = aec_samples_in(captureDelayMs_, engine_->core.sampleRate);
    engine_->captureDelay.setDelay(frames);
}

void CAECEfxMod::UpdateStatus() {
    if (source_)
        source_->Flush();
    RestartDelayEstimation();
}

void CAECEfxMod::RestartDelayEstimation() {
    if (search_ == STAGE2_OFF)
        return;
    lastEstimateMs_ = 0;
    aec_stage2_set_param(engine_->search, STAGE2_RUN_STATE, STAGE2_SEARCHING);
    aec_stage2_reset(engine_->search);  // to a search that is running, the parameter is no change
}

}  // namespace qvapo
