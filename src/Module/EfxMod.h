#pragma once

#include <cstdint>
#include <vector>

#include "Module/EfxBuffer.h"
#include "Module/EfxFormat.h"
#include "Module/PropertyInterfaces.h"

namespace qvapo {

struct CustomFormat;
class TaggedLogger;

/// What SetState() is asked for. A lock asks for Prepare and then Running, an unlock for Stopped and
/// then Released. A module that has prepared is in the state Stopped.
enum class ModuleState : uint32_t { Released, Prepare, Stopped, Running };

/// One stage of a chain.
///
/// The container calls, in this order: SetNodeId, SetChainTemplateId, SetProcessingModeParams, SetLogger,
/// Initialize, SetSourceModule; per lock: Lock, the format operations, GetBlockSize, SetFrameCount and
/// SetState; per unlock: SetState and Unlock; at the end Uninitialize. These may throw std::bad_alloc.
/// Only ApplyPendingChanges, Process and the two frame calculations run on the real-time thread.
struct IAPOEfxMod : IUnknown {
    static constexpr IID kIid = makeGuid("{860A00B5-2B45-4628-841B-28DF2862EB55}");

    virtual HRESULT Initialize(IAPOPropertyMgr* properties) = 0;

    /// Links both ways. The two modules hold each other until Uninitialize().
    virtual HRESULT SetSourceModule(IAPOEfxMod* upstream) = 0;
    virtual HRESULT SetSinkModule(IAPOEfxMod* downstream) = 0;

    /// The frames of each Process() call are a multiple of the block size, and at most the frame count.
    virtual uint32_t GetBlockSize() = 0;
    virtual HRESULT SetFrameCount(uint32_t frames) = 0;

    /// Pulls `frames` frames from upstream and leaves them, processed, in `buffer`.
    virtual HRESULT Process(uint32_t frames, EfxBuffer& buffer) = 0;

    /// Puts the settings that have changed into use.
    virtual HRESULT ApplyPendingChanges() = 0;

    /// In units of 100 ns.
    virtual uint32_t GetLatency() = 0;

    virtual HRESULT Reset() = 0;
    virtual ModuleState GetState() = 0;
    virtual HRESULT SetState(ModuleState request) = 0;

    virtual HRESULT GetFormats(EfxFormat& in, EfxFormat& out) = 0;
    virtual HRESULT SetFormats(EfxFormat in, EfxFormat out) = 0;

    /// The input formats from which the module can make the proposed output, and the reverse.
    virtual HRESULT GetSupportedInputFormats(EfxFormat proposed, FormatList& list) = 0;
    virtual HRESULT GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) = 0;

    virtual uint32_t CalcInputFrames(uint32_t outputFrames) = 0;
    virtual uint32_t CalcOutputFrames(uint32_t inputFrames) = 0;

    /// The rate of the audio in the main planes of the output: the output format's, except between a band
    /// split and its combine, where the lowest band runs at the base rate. Valid once the formats are set.
    virtual uint32_t GetOutputPlaneRate() = 0;

    virtual HRESULT Uninitialize() = 0;

    /// Appends the output formats that the module adds to the endpoint's own.
    virtual HRESULT GetCustomFormats(std::vector<CustomFormat>& formats) = 0;

    /// Appends the module's audio-effect types while it is enabled. Returns IsEnabled().
    virtual bool ReportAudioEffect(std::vector<GUID>& ids) = 0;

    /// 1 if the container's output is AC-3, else 0.
    virtual HRESULT SetOutputMode(uint32_t mode) = 0;
    virtual HRESULT SetProcessingModeParams(GUID mode) = 0;
    virtual HRESULT SetChainTemplateId(uint32_t id) = 0;

    /// Appends the module's audio-effect types, enabled or not. Returns IsEnabled().
    virtual bool GetEffectId(std::vector<GUID>& ids) = 0;
    virtual bool IsEnabled() = 0;

    virtual HRESULT SetNodeId(uint32_t id) = 0;
    virtual uint32_t GetNodeId() = 0;

    /// The container's logger, which outlives the module; may be null.
    virtual HRESULT SetLogger(TaggedLogger* logger) = 0;

    virtual HRESULT Lock() = 0;
    virtual HRESULT Unlock() = 0;
};

}  // namespace qvapo
