#include "Effects/Spatial/Tavon3DEfxMod.h"

#include <optional>

#include "DSP/LumoDSP/EqDynamics/VolumeLeveller.h"
#include "DSP/LumoDSP/Spatial/SpeakerMasks.h"
#include "DSP/LumoDSP/Spatial/Surround3d/OutputStage.h"
#include "DSP/LumoDSP/Spatial/Surround3d/Surround3d.h"
#include "Module/EffectTypes.h"
#include "Module/Keys/SpatialKeys.h"
#include "Module/SpeakerConfig.h"

namespace qvapo {
namespace {

constexpr uint32_t kBlockFrames = 128;

/// The output mode that tells of a 5.1 encoder further down the chain.
constexpr uint32_t kOutputModeEncoded = 1;

constexpr uint32_t kRenderModeQuiet = 2;
constexpr float kQuietReferenceDb = -6.0f;

constexpr std::array kMasks{kMaskMono,     kMaskStereo,  kMask3Point0, kMask3Point1, kMaskQuad,
                            kMaskSurround, kMask5Point1, kMask6Point1, kMask7Point1, kMask7Point1Wide};

/// A plane of the input by channel position, with a mono signal in both front positions.
ChannelSet byPosition(const ChannelSet& plane, uint32_t channelCount) {
    return channelCount == 1 ? ChannelSet{plane[0], plane[0]} : plane;
}

void copyOrClear(float* out, const float* in, uint32_t frames) {
    if (in)
        dsp_buffer_copy(out, in, frames);
    else
        dsp_buffer_clear(out, frames);
}

}  // namespace

/// The three cores and the eight channels that they work on, whatever the layouts.
struct CTavon3DEfxMod::Engine {
    using Plane = std::array<std::array<float, kBlockFrames>, kChannelPositions>;

    explicit Engine(uint32_t upperBands) {
        const auto pointAt = [](Plane& plane) {
            ChannelSet set;
            std::ranges::transform(plane, set.begin(), [](auto& channel) { return channel.data(); });
            return set;
        };
        work.in = work.out = pointAt(baseBand);
        for (size_t band = 0; band < upperBands; ++band)
            work.inBand[band] = work.outBand[band] = pointAt(upperBand[band]);
    }

    /// Takes a block from the inputs of `io` to its outputs.
    void processBlock(const band_table& io) {
        band_table result = io;
        result.in = load(work.in, io.in);
        for (size_t band = 0; band < kUpperBands; ++band)
            result.inBand[band] = load(work.inBand[band], io.inBand[band]);

        float value = 0.0f;
        surround3d_process(core, work);
        surround3d_get_param(value, core, SURROUND3D_FRONT_GAIN);
        surround3d_output_stage_set_param(stage, SURROUND3D_STAGE_FRONT_GAIN, value);
        surround3d_get_param(value, core, SURROUND3D_SURROUND_GAIN);
        surround3d_output_stage_set_param(stage, SURROUND3D_STAGE_SURROUND_GAIN, value);

        volume_leveller_process(leveller, work);
        volume_leveller_get_param(value, leveller, LEVELLER_STRENGTH_FACTOR);
        surround3d_set_param(core, SURROUND3D_LEVELLER_COUPLING, value);

        surround3d_output_stage_process(stage, result);
    }

    static const ChannelSet& load(const ChannelSet& channels, const ChannelSet& input) {
        for (size_t position = 0; position < kChannelPositions; ++position)
            copyOrClear(channels[position], input[position], kBlockFrames);
        return channels;
    }

    std::optional<core_config> format;  ///< what the cores are configured for
    surround3d_state core;
    volume_leveller_state leveller;
    surround3d_output_stage stage;

    Plane baseBand{};
    std::array<Plane, kUpperBands> upperBand{};
    band_table work;
};

CTavon3DEfxMod::CTavon3DEfxMod(bool gameListening)
    : CSettingsEfxMod({.blockSize = kBlockFrames}),
      surroundOn_(PKEY_QV_Tavon3D_4, false),
      level_(PKEY_QV_Tavon3D_6, kSurround3dDefaultLevel),
      centreEmphasisOn_(PKEY_QV_Tavon3D_8, false),
      centreEmphasis_(PKEY_QV_Tavon3D_10, 0.5f),
      normalLevelling_{{PKEY_QV_Tavon3D_7, false},
                       {PKEY_QV_Tavon3D_9, kLevellerDefaultStrength},
                       {PKEY_QV_Tavon3D_1, kLevellerVariantPlain}},
      gameSetSelected_(PKEY_QV_Spatial.at<bool>(0), false),
      gameLevelling_{{PKEY_QV_Spatial.at<bool>(1), false},
                     {PKEY_QV_Spatial.at<float>(2), kLevellerDefaultStrength},
                     {PKEY_QV_Spatial.at<float>(3), kLevellerVariantPlain}},
      spareSwitch_(PKEY_QV_Tavon3D_5, true),
      offsetA_(PKEY_QV_Tavon3D_2, 4.0f),
      offsetB_(PKEY_QV_Tavon3D_3, -9.0f) {
    SetOstraMode(gameListening);
    bind(surroundOn_, spareSwitch_, level_);
    bind(normalLevelling_.on, normalLevelling_.strength, normalLevelling_.variant, offsetA_, offsetB_);
    bind(centreEmphasisOn_, centreEmphasis_);
    bind(gameSetSelected_, gameLevelling_.on, gameLevelling_.strength, gameLevelling_.variant);
    bindSpeakerMode();
}

CTavon3DEfxMod::~CTavon3DEfxMod() = default;

HRESULT CTavon3DEfxMod::SetOstraMode(uint32_t gameListening) {
    gameListening_ = gameListening != 0;
    return S_OK;
}

HRESULT CTavon3DEfxMod::SetRenderMode(uint32_t mode) {
    if (mode == kRenderModeQuiet)
        referenceDb_ = kQuietReferenceDb;
    return S_OK;
}

HRESULT CTavon3DEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    if (in.sampleRate != out.sampleRate || in.interleaved || out.interleaved || in.isAc3 != out.isAc3)
        return E_FAIL;
    return storeFormats(in, out);
}

HRESULT CTavon3DEfxMod::GetSupportedInputFormats(EfxFormat proposed, FormatList& list) {
    if (!proposed.isPlanarFloat() || proposed.channelMask == 0)
        return E_FAIL;
    return guarded([&] {
        list = {};
        for (const uint32_t mask : kMasks) {
            list.formats.push_back({.sampleRate = proposed.sampleRate,
                                    .channelCount = CountChannels(mask),
                                    .channelMask = mask,
                                    .bitsPerSample = 32});
        }
        return S_OK;
    });
}

HRESULT CTavon3DEfxMod::GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) {
    return GetSupportedInputFormats(proposed, list);
}

const CTavon3DEfxMod::Levelling& CTavon3DEfxMod::levelling(bool gameSetSelected) const {
    return gameListening_ && gameSetSelected ? gameLevelling_ : normalLevelling_;
}

bool CTavon3DEfxMod::isSwitching() const {
    return surroundOn_.pending() != surroundOn_.live() ||
           normalLevelling_.on.pending() != levelling(gameSetSelected_.live()).on.live();
}

bool CTavon3DEfxMod::ReportAudioEffect(std::vector<GUID>& ids) {
    const size_t before = ids.size();
    if (surroundOn_.pending()) {
        ids.push_back(speakerMode_.pending() == kSpeakerModeHeadphones ? kEffectVirtualHeadphones
                                                                       : kEffectVirtualSurround);
    }
    if (levelling(gameSetSelected_.pending()).on.pending())
        ids.push_back(kEffectDynamicRangeCompression);
    if (centreEmphasisOn_.pending())
        ids.push_back(kEffectLoudnessEqualizer);
    return ids.size() > before;
}

bool CTavon3DEfxMod::canProcess() const {
    const uint32_t rate = outFormat_.sampleRate;
    return outFormat_.channelCount >= 2 && isPlaybackRate(rate) && mayProcessRate() &&
           BaseSampleRate(rate) <= surround3d::kMaxSampleRate;
}

uint32_t CTavon3DEfxMod::physicalSpeakers() const { return read(kPhysicalSpeakersKey, 0) & 0xFFFF; }

/// Once a format is locked, the property manager no longer tells of the speakers that it lacks.
HRESULT CTavon3DEfxMod::initialize() {
    endpointSpeakers_ = physicalSpeakers();
    return S_OK;
}

/// The speakers to render for: those that the endpoint really has, if the stream reaches them all.
uint32_t CTavon3DEfxMod::speakerMask() const {
    const uint32_t stream = outFormat_.maskOrDefault();
    const std::optional<PropVariant> overridden = readVariant(PKEY_QV_SurroundHeadphone);
    if (overridden && valueOf<uint32_t>(*overridden).has_value())
        return stream;
    const uint32_t physical = physicalSpeakers();
    const bool isRenderable = CountChannels(physical) >= 2 && physical != kMask5Point1Side;
    return isRenderable && ((physical | endpointSpeakers_) & ~stream) == 0 ? physical : stream;
}

core_config CTavon3DEfxMod::engineFormat() const {
    core_config format = baseRateConfig();
    if (format.inLayout == kSpeakerConfigMono)
        format.inLayout = kSpeakerConfigStereo;
    if (speakerMode_.live() == kSpeakerModeHeadphones)
        format.inLayout = DSP_LAYOUT_7_1;

    const uint32_t speakers = outputMode_ == kOutputModeEncoded
                                  ? DSP_LAYOUT_5_1
                                  : ChannelMaskToSpeakerConfig(speakerMask_, kSpeakerConfigStereo);
    format.outLayout = SelectSpeakerConfigForMode(outFormat_.channelCount, speakerMode_.live(), speakers);
    return format;
}

HRESULT CTavon3DEfxMod::reserve() {
    const uint32_t upperBands = SampleRateMultipleIndex(inFormat_.sampleRate);
    input_ = WorkBuffer(inFormat_, {.frames = frameCount_, .bandFrames = upperBands > 0 ? frameCount_ : 0});
    if (inFormat_.channelCount == 1)
        repeatAtPositionZero(input_.descriptor());
    engine_ = canProcess() ? std::make_unique<Engine>(upperBands) : nullptr;
    speakerMask_ = speakerMask();
    return S_OK;
}

void CTavon3DEfxMod::release() {
    engine_.reset();
    input_ = {};
}

void CTavon3DEfxMod::configure() {
    if (!engine_)
        return;
    const core_config format = engineFormat();
    std::optional<core_config>& current = engine_->format;
    if (current && current->inLayout == format.inLayout && current->outLayout == format.outLayout)
        return;
    current = format;
    surround3d_configure(engine_->core, format, {});
    volume_leveller_init(engine_->leveller, format, {.referenceDb = referenceDb_});
    surround3d_output_stage_init(engine_->stage, format);
}

void CTavon3DEfxMod::apply() {
    if (!engine_)
        return;
    // The plain fold cannot tell a back centre from a side speaker, so only the upmix can place one.
    const bool bypass = !surroundOn_.live() && !centreEmphasisOn_.live() &&
                        !surround3d::hasBackCentre(surround3d::layoutOf(engine_->core.format.inLayout));
    surround3d_set_param(engine_->core, SURROUND3D_ON, asParam(surroundOn_.live()));
    surround3d_set_param(engine_->core, SURROUND3D_BYPASS, asParam(bypass));
    surround3d_set_param(engine_->core, SURROUND3D_LEVEL, level_.live());

    const Levelling& values = levelling(gameSetSelected_.live());
    volume_leveller_state& leveller = engine_->leveller;
    volume_leveller_set_param(leveller, LEVELLER_ENABLE, asParam(values.on.live()));
    volume_leveller_set_param(leveller, LEVELLER_STRENGTH, values.strength.live());
    volume_leveller_set_param(leveller, LEVELLER_VARIANT, values.variant.live());
    volume_leveller_set_param(leveller, LEVELLER_CENTRE_ENABLE, asParam(centreEmphasisOn_.live()));
    volume_leveller_set_param(leveller, LEVELLER_CENTRE_AMOUNT, centreEmphasis_.live());

    surround3d_output_stage_set_param(engine_->stage, SURROUND3D_STAGE_BYPASS, asParam(bypass));
}

HRESULT CTavon3DEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    if (!engine_)
        return passThrough(frames, buffer);

    input_.clear();
    const HRESULT result = pullInto(input_, frames, buffer);
    if (FAILED(result))
        return result;
    buffer.frames = std::min(buffer.frames, frames) / kBlockFrames * kBlockFrames;

    band_table io;
    LoadChannelPointersInOut(kChannelPositions, io, input_.descriptor(), buffer);
    io.in = byPosition(io.in, inFormat_.channelCount);
    for (ChannelSet& band : io.inBand)
        band = byPosition(band, inFormat_.channelCount);

    for (uint32_t done = 0; done < buffer.frames; done += kBlockFrames) {
        engine_->processBlock(io);
        AdvanceChannelPointers8(kChannelPositions, io, kBlockFrames);
    }
    silenceUnservedSpeakers(buffer, buffer.frames);
    return result;
}

/// The pair beside the centre has no channel position, so nothing else writes it.
void CTavon3DEfxMod::silenceUnservedSpeakers(const EfxBuffer& buffer, uint32_t frames) {
    for (const size_t slot : {kFrontLeftOfCentre, kFrontRightOfCentre}) {
        dsp_buffer_clear(buffer.data[slot], frames);
        for (const SpeakerSet& band : buffer.band)
            dsp_buffer_clear(band[slot], frames);
    }
}

HRESULT CTavon3DEfxMod::passThrough(uint32_t frames, EfxBuffer& buffer) {
    if (inFormat_.maskOrDefault() == outFormat_.maskOrDefault())
        return pull(frames, buffer);

    // The modules upstream count on finding their own layout, which the caller's buffer does not have.
    input_.clear();
    const HRESULT result = pullInto(input_, frames, buffer);
    if (FAILED(result))
        return result;
    const auto passPlane = [&](const SpeakerSet& out, SpeakerSet in) {
        float* const first = in[0];
        if (outFormat_.channelCount == 1)
            in.fill(first);
        else if (inFormat_.channelCount == 1)
            in = {first, first};
        forEachChannel(buffer, [&](size_t slot, float*) { copyOrClear(out[slot], in[slot], frames); });
    };
    passPlane(buffer.data, input_.descriptor().data);
    for (size_t band = 0; band < SampleRateMultipleIndex(inFormat_.sampleRate); ++band)
        passPlane(buffer.band[band], input_.descriptor().band[band]);
    return result;
}

}  // namespace qvapo
