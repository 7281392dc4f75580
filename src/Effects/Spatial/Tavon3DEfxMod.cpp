/*
 * Runs Surround3dEngine over a stream and its upper bands, one block at a time. reserve creates
 * the engine only if the speaker mode and the sample rate allow it, and fixes the speaker mask
 * that configure later turns into the engine's output layout; apply passes on the live settings.
 * Process pulls into input_, arranges the channels by position and lets the engine write to the
 * caller's buffer. Without an engine, passThrough takes its place and copies channels between
 * layouts. Levelling has two sets of settings, and levelling() picks the one that counts.
 */
#include "Effects/Spatial/Tavon3DEfxMod.h"

#include <optional>

#include "DSP/LumoDSP/Spatial/Surround3d/Engine.h"
#include "DSP/Primitives/Kernels.h"
#include "Module/EffectTypes.h"
#include "Module/Keys/SpatialKeys.h"
#include "Module/SpeakerConfig.h"

namespace qvapo {
namespace {

constexpr uint32_t kBlockFrames = Surround3dEngine::kBlockFrames;

/// The output mode that tells of a 5.1 encoder further down the chain.
constexpr uint32_t kOutputModeEncoded = 1;

constexpr uint32_t kRenderModeQuiet = 2;
constexpr float kQuietReferenceDb = -6.0f;

constexpr std::array kMasks{kMaskMono,     kMaskStereo,  kMask3Point0, kMask3Point1, kMaskQuad,
                            kMaskSurround, kMask5Point1, kMask6Point1, kMask7Point1, kMask7Point1Wide};

/// A plane of the input by channel position, with a mono signal in both front positions.
ChannelSet byPosition(const ChannelSet& plane, uint32_t channelCount) {
    // Both positions share one pointer, so no samples are copied and the two sides stay identical.
    return channelCount == 1 ? ChannelSet{plane[0], plane[0]} : plane;
}

}  // namespace

CTavon3DEfxMod::CTavon3DEfxMod(Variant variant)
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
    SetOstraMode(variant == Variant::GameSet);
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
    // Other modes are accepted but leave the reference level as it is. The engine receives the
    // level in configure, so a change made here counts from the next configuration on.
    if (mode == kRenderModeQuiet)
        referenceDb_ = kQuietReferenceDb;
    return S_OK;
}

HRESULT CTavon3DEfxMod::SetFormats(EfxFormat in, EfxFormat out) { return storeLayouts(in, out); }

HRESULT CTavon3DEfxMod::offerFormats(EfxFormat proposed, FormatList& list) {
    if (!proposed.isPlanarFloat() || proposed.channelMask == 0)
        return E_FAIL;
    return guarded([&] { return listLayouts(proposed.sampleRate, kMasks, list); });
}

const CTavon3DEfxMod::Levelling& CTavon3DEfxMod::levelling(bool gameSetSelected) const {
    // The game set needs both the listening mode, given at construction or through SetOstraMode,
    // and the user's switch. If either is missing, the normal set applies.
    return gameListening_ && gameSetSelected ? gameLevelling_ : normalLevelling_;
}

bool CTavon3DEfxMod::isSwitching() const {
    return surroundOn_.changing() ||
           normalLevelling_.on.pending() != levelling(gameSetSelected_.live()).on.live();
}

bool CTavon3DEfxMod::ReportAudioEffect(std::vector<GUID>& ids) {
    const size_t before = ids.size();
    // Pending values are read here, so the report tells of the state that the settings are moving
    // to, even before the audio has taken them over. The ids are appended, and the result tells
    // whether this call added one.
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
    return mayProcessSpeakers() && baseRate() <= surround3d::kMaxSampleRate;
}

// Only the low 16 bits are kept, so 0x1003F becomes 0x3F. An absent property gives 0, which
// speakerMask rejects for having fewer than two channels.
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
    // Any value that reads as a number counts as an override, even 0.
    if (overridden && valueOf<uint32_t>(*overridden).has_value())
        return stream;
    const uint32_t physical = physicalSpeakers();
    const bool isRenderable = CountChannels(physical) >= 2 && physical != kMask5Point1Side;
    // For a 7.1 stream (0x63F) on an endpoint with two speakers (0x3), the result is 0x3. For a
    // stereo stream on a 5.1 endpoint, 0x3F has speakers outside 0x3, so the stream's own mask is
    // used. The speakers noted at initialisation are included because the current property may by
    // now hide those that the stream lacks.
    return isRenderable && ((physical | endpointSpeakers_) & ~stream) == 0 ? physical : stream;
}

core_config CTavon3DEfxMod::engineFormat() const {
    core_config format = baseRateConfig();
    // Process puts a mono signal in both front positions, so the engine has to be told of two
    // channels.
    if (format.inLayout == kSpeakerConfigMono)
        format.inLayout = kSpeakerConfigStereo;
    if (speakerMode_.live() == kSpeakerModeHeadphones)
        format.inLayout = DSP_LAYOUT_7_1;

    const uint32_t speakers = outputMode_ == kOutputModeEncoded
                                  ? DSP_LAYOUT_5_1
                                  : ChannelMaskToSpeakerConfig(speakerMask_, kSpeakerConfigStereo);
    // speakerMask_ is set in reserve, so that has to run before this. A 5.1 encoder further on
    // takes precedence over the endpoint's speakers.
    format.outLayout = SelectSpeakerConfigForMode(outFormat_.channelCount, speakerMode_.live(), speakers);
    return format;
}

HRESULT CTavon3DEfxMod::reserve() {
    const uint32_t upperBands = SampleRateMultipleIndex(inFormat_.sampleRate);
    input_ = WorkBuffer(inFormat_, {.frames = frameCount_, .bandFrames = upperBands > 0 ? frameCount_ : 0});
    // byPosition and passThrough both look for a mono signal at entry 0, whatever speaker the mono
    // format names.
    if (inFormat_.channelCount == 1)
        repeatAtPositionZero(input_.descriptor());
    engine_ = canProcess() ? std::make_unique<Surround3dEngine>(upperBands) : nullptr;
    speakerMask_ = speakerMask();
    return S_OK;
}

void CTavon3DEfxMod::release() {
    engine_.reset();
    input_ = {};
}

void CTavon3DEfxMod::configure() {
    if (engine_)
        engine_->configure(engineFormat(), referenceDb_);
}

void CTavon3DEfxMod::apply() {
    if (!engine_)
        return;
    // The set is chosen once, so the switch, strength and variant given to the engine belong
    // together.
    const Levelling& values = levelling(gameSetSelected_.live());
    engine_->setControls({.surroundOn = surroundOn_.live(),
                          .level = level_.live(),
                          .levellingOn = values.on.live(),
                          .levellingStrength = values.strength.live(),
                          .levellingVariant = values.variant.live(),
                          .centreEmphasisOn = centreEmphasisOn_.live(),
                          .centreEmphasis = centreEmphasis_.live()});
}

HRESULT CTavon3DEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    if (!engine_)
        return passThrough(frames, buffer);

    input_.clear();
    const HRESULT result = pullInto(input_, frames, buffer);
    if (FAILED(result))
        return result;
    // The count is held to the request and rounded down to whole blocks. If a block had 128
    // frames, 300 would become 256.
    buffer.frames = std::min(buffer.frames, frames) / kBlockFrames * kBlockFrames;

    band_table io;
    LoadChannelPointersInOut(kChannelPositions, io, input_.descriptor(), buffer);
    // The mono arrangement has to be made after the pointers are loaded and before the loop. From
    // then on the two equal pointers advance in step, in the main band and the upper ones.
    io.in = byPosition(io.in, inFormat_.channelCount);
    for (ChannelSet& band : io.inBand)
        band = byPosition(band, inFormat_.channelCount);

    for (uint32_t done = 0; done < buffer.frames; done += kBlockFrames) {
        engine_->process(io);
        AdvanceChannelPointers8(kChannelPositions, io, kBlockFrames);
    }
    silenceUnservedSpeakers(buffer, buffer.frames);
    return result;
}

/// The pair beside the centre has no channel position, so nothing else writes it.
void CTavon3DEfxMod::silenceUnservedSpeakers(const EfxBuffer& buffer, uint32_t frames) {
    // The wide 7.1 output has these two speakers, and without this they would keep whatever the
    // caller's buffer held.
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
    // Copies slot by slot without any downmix. A mono output takes entry 0 of the input alone,
    // whatever slot its speaker has; a mono input goes to the front pair. Other output speakers
    // with no input of their own are cleared. The input pointers come by value, so rearranging
    // them leaves input_ intact for the next call.
    const auto passPlane = [&](const SpeakerSet& out, SpeakerSet in) {
        float* const first = in[0];
        if (outFormat_.channelCount == 1)
            in.fill(first);
        else if (inFormat_.channelCount == 1)
            in = {first, first};
        forEachChannel(buffer,
                       [&](size_t slot, float*) { dsp_buffer_copy_or_clear(out[slot], in[slot], frames); });
    };
    passPlane(buffer.data, input_.descriptor().data);
    for (size_t band = 0; band < SampleRateMultipleIndex(inFormat_.sampleRate); ++band)
        passPlane(buffer.band[band], input_.descriptor().band[band]);
    return result;
}

}  // namespace qvapo
