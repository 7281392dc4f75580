#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Module/BaseEfxMod.h"
#include "Module/CustomFormat.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {

/// A pass-through module that notes what the container does to it and answers as a test tells it to.
class ProbeModule : public CBaseAPOEfxMod {
public:
    using Offers = std::function<HRESULT(const EfxFormat& proposed, FormatList& list)>;

    explicit ProbeModule(uint32_t blockSize = 1) : CBaseAPOEfxMod({.blockSize = blockSize}) {}

    // Holds the noted calls in order, with their argument where there is one, such as "Frames
    // 480". failingCall must match such a text in full.
    std::vector<std::string> calls;
    std::string failingCall;  ///< answered with E_ACCESSDENIED
    Offers inputs;
    Offers outputs;
    std::vector<GUID> effects;
    bool enabled = false;
    std::vector<CustomFormat> customFormats;
    std::function<uint32_t(uint32_t)> calcFrames = [](uint32_t frames) { return frames; };

    using CBaseAPOEfxMod::chainTemplateId_;
    using CBaseAPOEfxMod::inFormat_;
    using CBaseAPOEfxMod::latency_;
    using CBaseAPOEfxMod::logger_;
    using CBaseAPOEfxMod::outFormat_;
    using CBaseAPOEfxMod::outputMode_;
    using CBaseAPOEfxMod::processingMode_;
    // Null until Initialize, and a plain pointer that holds no reference, so use it only while the
    // chain lives.
    IAPOPropertyMgr* manager = nullptr;

    HRESULT Initialize(IAPOPropertyMgr* properties) override {
        manager = properties;
        return note("Initialize");
    }
    // The bitwise or runs both sides even if the noted call is told to fail, so the base class
    // still cleans up. S_OK is 0 and leaves the other result unchanged.
    HRESULT Uninitialize() override { return note("Uninitialize") | CBaseAPOEfxMod::Uninitialize(); }
    HRESULT Reset() override { return note("Reset"); }
    HRESULT Lock() override { return note("Lock"); }
    HRESULT Unlock() override { return note("Unlock"); }
    HRESULT ApplyPendingChanges() override { return note("Apply"); }
    // Not noted, so a test can clear calls, stream, and see just the control calls that came with
    // the audio.
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override { return pull(frames, buffer); }
    HRESULT SetFrameCount(uint32_t frames) override { return note("Frames " + std::to_string(frames)); }
    HRESULT SetState(ModuleState request) override {
        return note("State " + std::to_string(static_cast<int>(request)));
    }
    HRESULT SetFormats(EfxFormat in, EfxFormat out) override {
        // Stores the formats even when the noted call fails.
        return note("SetFormats") | storeFormats(in, out);
    }

    HRESULT GetSupportedInputFormats(EfxFormat proposed, FormatList& list) override {
        return inputs ? inputs(proposed, list) : CBaseAPOEfxMod::GetSupportedInputFormats(proposed, list);
    }
    HRESULT GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) override {
        return outputs ? outputs(proposed, list) : CBaseAPOEfxMod::GetSupportedOutputFormats(proposed, list);
    }
    HRESULT GetCustomFormats(std::vector<CustomFormat>& formats) override {
        formats.insert(formats.end(), customFormats.begin(), customFormats.end());
        return S_OK;
    }

    uint32_t CalcInputFrames(uint32_t frames) override { return calcFrames(frames); }
    uint32_t CalcOutputFrames(uint32_t frames) override { return calcFrames(frames); }

    bool IsEnabled() override { return enabled; }
    bool GetEffectId(std::vector<GUID>& ids) override {
        // Adds the ids whether or not the module is enabled; the return value alone tells the two
        // cases apart.
        ids.insert(ids.end(), effects.begin(), effects.end());
        return enabled;
    }

private:
    HRESULT note(const std::string& call) {
        calls.push_back(call);
        return call == failingCall ? E_ACCESSDENIED : S_OK;
    }
};

using Probes = std::vector<ComPtr<ProbeModule>>;

// Ids count up from here in the order of the probes, so the third of them gets 102.
inline constexpr ModuleId kFirstProbeId = 100;

/// A chain of just these modules.
inline Chain chainOf(const Probes& probes, FormatPair formats, const Settings& settings = {},
                     ChainOptions options = {}) {
    std::vector<ModuleId> ids;
    while (ids.size() < probes.size())
        ids.push_back(kFirstProbeId + ids.size());
    // Captures the vector by copy, which keeps the modules alive as long as the factory. It
    // replaces any factory in the options and expects no ids but those made above, since it
    // indexes without a check.
    options.createModule = [probes](ModuleId id) { return ComPtr<IAPOEfxMod>(probes[id - kFirstProbeId]); };
    return Chain(ids, formats, settings, options);
}

/// A module that turns one interleaved format into another, and fills its output with one byte.
class Converter final : public ProbeModule {
public:
    Converter(const EfxFormat& in, const EfxFormat& out, uint8_t fill) : fill_(fill) {
        inputs = [in](const EfxFormat&, FormatList& list) { return list = {{in}}, S_OK; };
        outputs = [out](const EfxFormat&, FormatList& list) { return list = {{out}}, S_OK; };
    }

    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override {
        // Overwrites the whole interleaved output without pulling any input, so the result depends
        // on the fill byte alone: 0x3F gives floats of about 0.747, 0x01 gives 16-bit words of
        // 0x0101.
        std::fill_n(reinterpret_cast<uint8_t*>(buffer.data[0]), frames * outFormat_.bytesPerFrame(), fill_);
        return S_OK;
    }

private:
    uint8_t fill_;
};

inline constexpr EfxFormat kEngineStereo{48000, 2, kMaskStereo, true, 32, false};
inline constexpr EfxFormat kEngineSurround{48000, 6, kMask5Point1, true, 32, false};
inline constexpr EfxFormat kEngineAc3{48000, 2, kMaskStereo, true, 16, true};

}  // namespace qvapo::test
