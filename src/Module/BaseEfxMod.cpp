/*
 * Keeps what modules have in common: the links to their neighbours, the negotiated formats, the
 * state and the registration for property changes. Audio is pulled, so a module asks its upstream
 * neighbour for frames. Formats are agreed first, then SetState() prepares, starts and releases
 * the module through virtual hooks. The list functions below build the answers to format
 * questions, and some fill the list even when they refuse.
 */
#include "Module/BaseEfxMod.h"

#include "Module/Keys/CommonKeys.h"

namespace qvapo {

CBaseAPOEfxMod::CBaseAPOEfxMod(const ModuleTraits& traits)
    : blockSize_(traits.blockSize), effect_(traits.effect), formats_(traits.formats) {}

HRESULT CBaseAPOEfxMod::Initialize(IAPOPropertyMgr* properties) {
    // Without keys properties_ stays null, and read() then gives its fallback.
    if (keys_.empty())
        return S_OK;
    properties_ = properties;
    return changeRegistration(&IAPOPropertyMgr::RegisterForNotification);
}

// Neighbours and the property manager hold references to a module, so it cannot be destroyed before this.
HRESULT CBaseAPOEfxMod::Uninitialize() {
    upstream_.reset();
    downstream_.reset();
    // Must come before the manager is let go. The result is ignored because a module without keys
    // has no manager, for which this returns E_FAIL.
    changeRegistration(&IAPOPropertyMgr::UnregisterForNotification);
    properties_.reset();
    return S_OK;
}

// Registering and unregistering share this path, so both cover the same keys: the module's own and
// the two direct-mode keys. A key added after Initialize() would not be registered.
HRESULT CBaseAPOEfxMod::changeRegistration(Registration change) {
    const auto sink = ComPtr<IAPOEfxMod>(this).as<IAPOEfxModNotifySink>();
    if (!properties_ || !sink)
        return E_FAIL;
    IAPOPropertyMgr& manager = *properties_;
    (manager.*change)(keys_.size(), keys_.data(), sink.get());
    (manager.*change)(1, &PKEY_QV_DirectMode, sink.get());
    (manager.*change)(1, &PKEY_QV_Havra_DirectMode, sink.get());
    return S_OK;
}

// Links both ways from the downstream end. SetSinkModule() only stores its argument, so the calls
// do not go round in a circle.
HRESULT CBaseAPOEfxMod::SetSourceModule(IAPOEfxMod* upstream) {
    upstream_ = upstream;
    if (upstream_)
        upstream_->SetSinkModule(this);
    return S_OK;
}

HRESULT CBaseAPOEfxMod::SetSinkModule(IAPOEfxMod* downstream) {
    downstream_ = downstream;
    return S_OK;
}

HRESULT CBaseAPOEfxMod::SetFrameCount(uint32_t frames) {
    // With a block of 256 frames, 512 is taken and 300 refused. A count of 0 passes.
    return frames % blockSize_ == 0 ? store(frameCount_, frames) : E_FAIL;
}

HRESULT CBaseAPOEfxMod::SetState(ModuleState request) {
    switch (request) {
        case ModuleState::Released:
            release();
            // Makes planeRate() fall back to the input format's rate until the next lock.
            planeRate_ = 0;
            break;
        case ModuleState::Prepare:
            // The negotiation hands formats out in both directions, so only at the lock is the rate of every
            // neighbour known.
            planeRate_ = upstream_ ? upstream_->GetOutputPlaneRate() : inFormat_.sampleRate;
            // Runs after the plane rate is known, since prepare() may size its memory by
            // planeRate() or baseRate().
            if (const HRESULT result = guarded([&] { return prepare(); }); FAILED(result))
                return result;
            // Prepare is a request and never a stored state: a prepared module counts as stopped.
            request = ModuleState::Stopped;
            break;
        case ModuleState::Stopped: break;
        case ModuleState::Running: start(); break;
        default: return S_OK;
    }
    return store(state_, request);
}

uint32_t CBaseAPOEfxMod::GetOutputPlaneRate() {
    // The question travels up through modules that keep the rate, and ends at one that changes it
    // or has no upstream. In a 96 kHz stream split into 48 kHz planes, modules behind the split
    // thus learn 48 kHz, although their formats say 96.
    if (upstream_ && inFormat_.sampleRate == outFormat_.sampleRate)
        return upstream_->GetOutputPlaneRate();
    return outFormat_.sampleRate;
}

HRESULT CBaseAPOEfxMod::GetFormats(EfxFormat& in, EfxFormat& out) {
    in = inFormat_;
    out = outFormat_;
    return S_OK;
}

HRESULT CBaseAPOEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    return compatibleFormats(in, out) && in.interleaved == out.interleaved ? storeFormats(in, out) : E_FAIL;
}

HRESULT CBaseAPOEfxMod::storeFormats(const EfxFormat& in, const EfxFormat& out) {
    inFormat_ = in;
    outFormat_ = out;
    return S_OK;
}

HRESULT CBaseAPOEfxMod::GetSupportedInputFormats(EfxFormat proposed, FormatList& list) {
    return offerFormats(proposed, list);
}

HRESULT CBaseAPOEfxMod::GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) {
    return offerFormats(proposed, list);
}

HRESULT CBaseAPOEfxMod::offerFormats(EfxFormat proposed, FormatList& list) {
    return listFormats(formats_, proposed, list);
}

HRESULT CBaseAPOEfxMod::listFormats(Formats rule, const EfxFormat& proposed, FormatList& list) {
    if (rule == Formats::Interleaved && !proposed.interleaved)
        return E_FAIL;
    // From here on the rules that need per-channel float turn away anything else. AC-3 gets no
    // suggestion, even under the rules that make them.
    if (rule != Formats::Any && rule != Formats::Interleaved && !proposed.isPlanarFloat()) {
        const bool suggests = rule == Formats::PlanarFloatOrSuggest || rule == Formats::ProposedOrSuggest;
        return suggests && !proposed.isAc3 ? suggestPerChannel(proposed, list) : E_FAIL;
    }
    if (rule != Formats::Proposed && rule != Formats::ProposedOrSuggest)
        return BuildSupportedFormats(MaskList::Plain, proposed, list);
    list = {{proposed}};
    // The proposal is per-channel float by now, so only its bit count is settled here.
    list.formats[0].bitsPerSample = 32;
    return S_OK;
}

HRESULT CBaseAPOEfxMod::BuildSupportedFormats(MaskList kind, const EfxFormat& proposed, FormatList& list) {
    list = {};
    // Each entry is a copy of the proposal with another mask; rate, channel count and form stay.
    for (const uint32_t mask : GetSupportedChannelMasks(proposed, kind))
        list.formats.emplace_back(proposed).channelMask = mask;
    return list.formats.empty() ? E_FAIL : S_OK;
}

HRESULT CBaseAPOEfxMod::listLayouts(uint32_t sampleRate, std::span<const uint32_t> masks, FormatList& list) {
    const EfxFormat planar{.sampleRate = sampleRate, .bitsPerSample = 32};
    list = {};
    for (const uint32_t mask : masks)
        list.formats.push_back(planar.withSpeakers(mask));
    return S_OK;
}

HRESULT CBaseAPOEfxMod::listEveryLayout(uint32_t sampleRate, uint16_t bitsPerSample, FormatList& list) {
    const EfxFormat widest{
        .sampleRate = sampleRate, .channelCount = 8, .channelMask = 0, .bitsPerSample = bitsPerSample};
    // The two entries are the ends of a range, mono and eight channels, and not two separate
    // choices.
    list = {.formats = {widest.withSpeakers(kMaskMono), widest}, .isRange = true};
    return S_OK;
}

HRESULT CBaseAPOEfxMod::suggestPerChannel(EfxFormat suggestion, FormatList& list) {
    suggestion.interleaved = false;
    list = {{suggestion}};
    // Fails on purpose with a filled list: the caller finds the suggestion there.
    return E_FAIL;
}

HRESULT CBaseAPOEfxMod::listInterleaved(MaskList kind, EfxFormat proposed, FormatList& list) {
    proposed.interleaved = true;
    return proposed.isAc3 ? E_FAIL : BuildSupportedFormats(kind, proposed, list);
}

HRESULT CBaseAPOEfxMod::listEitherForm(MaskList kind, const EfxFormat& proposed, FormatList& list) {
    // A list of its own, so that a refusal leaves the caller's list untouched. Two masks found
    // here become four entries below.
    FormatList interleaved;
    if (!proposed.interleaved || FAILED(listInterleaved(kind, proposed, interleaved)))
        return E_FAIL;
    list = {};
    for (const EfxFormat& format : interleaved.formats) {
        list.formats.push_back(format);
        list.formats.emplace_back(format).interleaved = false;
    }
    return S_OK;
}

bool CBaseAPOEfxMod::GetEffectId(std::vector<GUID>& ids) {
    // The id is added even while the effect is off; the return value tells whether it is on.
    // ReportAudioEffect() asks only when it is on.
    if (effect_ != GUID{})
        ids.push_back(effect_);
    return IsEnabled();
}

HRESULT CBaseAPOEfxMod::pullInto(WorkBuffer& work, uint32_t frames, EfxBuffer& caller) {
    // Checked before the pull, since upstream would otherwise write past the end of the work
    // buffer.
    if (frames > work.capacity())
        return E_FAIL;
    EfxBuffer& own = work.descriptor();
    own.status = caller.status;
    // Starts from 0, so that a failed pull does not report the frames of an earlier one. Status
    // goes in with the call and comes back with the result, also on failure.
    own.frames = 0;
    const HRESULT result = pull(frames, own);
    caller.status = own.status;
    caller.frames = own.frames;
    return result;
}

std::optional<PropVariant> CBaseAPOEfxMod::readVariant(const PROPERTYKEY& key) const {
    return properties_ ? qvapo::readVariant(*properties_, key) : std::nullopt;
}

}  // namespace qvapo
