#pragma once

#include <span>
#include <vector>

#include "Module/EfxMod.h"
#include "Module/PropertyValues.h"
#include "Module/Setting.h"
#include "Module/WorkBuffer.h"
#include "Platform/Com/ComObject.h"

namespace qvapo {

/// How a module answers the questions for its formats, on both sides alike.
enum class Formats {
    /// The proposal with each mask that its channel count can have.
    Any,
    /// The same, but only for an interleaved proposal.
    Interleaved,
    /// The same, but only for per-channel float.
    PlanarFloat,
    /// As PlanarFloat; an interleaved proposal fails with its per-channel form as a suggestion.
    PlanarFloatOrSuggest,
    /// Just the proposal, with 32 bits, and only for per-channel float.
    Proposed,
    /// As Proposed; an interleaved proposal fails with its per-channel form as a suggestion.
    ProposedOrSuggest,
};

/// What is fixed about a module.
struct ModuleTraits {
    uint32_t blockSize = 1;
    Formats formats = Formats::Any;
    GUID effect{};  ///< the audio-effect type that it reports; all zero for none
};

/// The base of every module: links, formats, state and the default of each operation. On its own it
/// lacks only Process(). Takes no lock; see IAPOEfxMod for the threads.
class CBaseAPOEfxMod : public ComObject<IAPOEfxMod> {
public:
    /// Registers the module's keys. A module without keys keeps no property manager.
    HRESULT Initialize(IAPOPropertyMgr* properties) override;
    HRESULT Uninitialize() override;

    HRESULT SetSourceModule(IAPOEfxMod* upstream) override;
    HRESULT SetSinkModule(IAPOEfxMod* downstream) override;

    uint32_t GetBlockSize() override { return blockSize_; }
    HRESULT SetFrameCount(uint32_t frames) override;
    HRESULT ApplyPendingChanges() override { return S_OK; }
    uint32_t GetLatency() override { return latency_; }
    HRESULT Reset() override { return S_OK; }

    ModuleState GetState() override { return state_; }

    /// Calls prepare(), start() and release(). If prepare() fails, the state stays as it was.
    HRESULT SetState(ModuleState request) override;

    HRESULT GetFormats(EfxFormat& in, EfxFormat& out) override;

    /// Takes two compatible formats that are both interleaved or both not.
    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;
    HRESULT GetSupportedInputFormats(EfxFormat proposed, FormatList& list) override;
    HRESULT GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) override;
    HRESULT GetCustomFormats(std::vector<CustomFormat>&) override { return S_OK; }

    uint32_t CalcInputFrames(uint32_t outputFrames) override { return outputFrames; }
    uint32_t CalcOutputFrames(uint32_t inputFrames) override { return inputFrames; }

    /// A module that keeps the rate passes on the planes that it is given.
    uint32_t GetOutputPlaneRate() override;

    bool ReportAudioEffect(std::vector<GUID>& ids) override { return IsEnabled() && GetEffectId(ids); }
    bool GetEffectId(std::vector<GUID>& ids) override;
    bool IsEnabled() override { return enable_.pending(); }

    HRESULT SetOutputMode(uint32_t mode) override { return store(outputMode_, mode); }
    HRESULT SetProcessingModeParams(GUID mode) override { return store(processingMode_, mode); }
    HRESULT SetChainTemplateId(uint32_t id) override { return store(chainTemplateId_, id); }
    HRESULT SetNodeId(uint32_t id) override { return store(nodeId_, id); }
    uint32_t GetNodeId() override { return nodeId_; }
    HRESULT SetLogger(TaggedLogger* logger) override { return store(logger_, logger); }

    HRESULT Lock() override { return S_OK; }
    HRESULT Unlock() override { return S_OK; }

protected:
    explicit CBaseAPOEfxMod(const ModuleTraits& traits = {});

    /// At lock, once formats and frame count are fixed: reserves memory. May throw std::bad_alloc.
    virtual HRESULT prepare() { return S_OK; }
    /// At lock, after prepare().
    virtual void start() {}
    /// At unlock: frees what prepare() reserved.
    virtual void release() {}

    /// The answer to both questions for formats: by default the one that the module's traits name. A module
    /// whose two sides differ overrides the questions instead.
    virtual HRESULT offerFormats(EfxFormat proposed, FormatList& list);

    /// The rate of the audio in the main planes of the input, which a module that filters designs for. It is
    /// the input format's until a lock learns it from the upstream module.
    uint32_t planeRate() const { return planeRate_ != 0 ? planeRate_ : inFormat_.sampleRate; }

    /// The rate for a core made for the base rates alone, whose fixed filters, delays or tables do not follow
    /// the rate: between a band split and its combine the rate of the planes, whatever the stream's; on a
    /// whole stream its base rate, or its own rate where it is no multiple of 44.1 or 48 kHz.
    uint32_t baseRate() const {
        return planeRate() < inFormat_.sampleRate ? planeRate() : BaseSampleRate(inFormat_.sampleRate);
    }

    /// The switch as the processing thread goes by it. IsEnabled() is the switch as last set.
    bool active() const { return enable_.live(); }

    /// Has the upstream module fill `buffer`; E_FAIL if there is none.
    HRESULT pull(uint32_t frames, EfxBuffer& buffer) {
        return upstream_ ? upstream_->Process(frames, buffer) : E_FAIL;
    }

    /// Pulls into a buffer of the module's own, on behalf of `caller`, which gets the count of frames.
    /// E_FAIL if `work` holds fewer than `frames`.
    HRESULT pullInto(WorkBuffer& work, uint32_t frames, EfxBuffer& caller);

    /// Adds to the keys that Initialize() registers.
    void watch(const PROPERTYKEY& key) { keys_.push_back(key); }
    void SetPropertyKeys(std::span<const PROPERTYKEY> keys) { keys_.assign(keys.begin(), keys.end()); }

    /// The value of a key; nothing if it has none, or the module no property manager.
    std::optional<PropVariant> readVariant(const PROPERTYKEY& key) const;

    /// The value of a key, or `fallback` if it has none of its type.
    template <class T>
    T read(const Key<T>& key, const std::type_identity_t<T>& fallback) const {
        const std::optional<PropVariant> value = readVariant(key);
        return value ? valueOf<T>(*value).value_or(fallback) : fallback;
    }

    HRESULT storeFormats(const EfxFormat& in, const EfxFormat& out);

    /// SetFormats() for a module whose two sides may have different speakers.
    HRESULT storeLayouts(const EfxFormat& in, const EfxFormat& out) {
        return differOnlyInLayout(in, out) ? storeFormats(in, out) : E_FAIL;
    }

    /// The proposal with each mask that its channel count can have; E_FAIL if there is none.
    static HRESULT BuildSupportedFormats(MaskList kind, const EfxFormat& proposed, FormatList& list);

    /// The answer that `rule` stands for.
    static HRESULT listFormats(Formats rule, const EfxFormat& proposed, FormatList& list);

    /// These layouts, as per-channel float at one rate.
    static HRESULT listLayouts(uint32_t sampleRate, std::span<const uint32_t> masks, FormatList& list);

    /// The range from one to eight channels, per channel and at one rate.
    static HRESULT listEveryLayout(uint32_t sampleRate, uint16_t bitsPerSample, FormatList& list);

    /// Refuses a proposal, with the per-channel form of `suggestion` as the list.
    static HRESULT suggestPerChannel(EfxFormat suggestion, FormatList& list);

    /// For the interleaved side of a module that changes between the two forms: the list, interleaved.
    static HRESULT listInterleaved(MaskList kind, EfxFormat proposed, FormatList& list);

    /// For its other side: each entry of the list twice, first interleaved and then per channel.
    static HRESULT listEitherForm(MaskList kind, const EfxFormat& proposed, FormatList& list);

    ComPtr<IAPOEfxMod> upstream_;
    ComPtr<IAPOEfxMod> downstream_;
    ComPtr<IAPOPropertyMgr> properties_;
    TaggedLogger* logger_ = nullptr;

    EfxFormat inFormat_;
    EfxFormat outFormat_;
    uint32_t outputMode_ = 0;
    uint32_t latency_ = 0;  ///< in units of 100 ns
    uint32_t blockSize_;
    uint32_t frameCount_ = 1;
    uint32_t planeRate_ = 0;  ///< 0 while not locked

    Setting<bool> enable_{Key<bool>(GUID{}, 0), false};
    GUID effect_;
    GUID processingMode_{};
    uint32_t chainTemplateId_ = 0;
    uint32_t nodeId_ = 0;

private:
    using Registration = decltype(&IAPOPropertyMgr::RegisterForNotification);

    template <class T>
    static HRESULT store(T& field, const T& value) {
        field = value;
        return S_OK;
    }

    HRESULT changeRegistration(Registration change);

    Formats formats_;
    ModuleState state_ = ModuleState::Released;
    std::vector<PROPERTYKEY> keys_;
};

}  // namespace qvapo
