#pragma once

#include "Module/External/CoClassInterface.h"
#include "Platform/Apo/ApoInterfaces.h"

namespace qvapo {

/// The shape that the interfaces of the external encoders and the external upmixer share. Each of them
/// has an identifier of its own.
struct IExternalProcessor : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Initialize(BOOL flag, UINT32 reserved, void* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFormats(const UNCOMPRESSEDAUDIOFORMAT* input,
                                                 const UNCOMPRESSEDAUDIOFORMAT* output) = 0;
    virtual HRESULT STDMETHODCALLTYPE Process(FLOAT32* input, void* output, UINT32 frames) = 0;
};

/// Holds an external encoder or upmixer. `Process` runs on the processing thread, where the object may
/// do as it likes.
class ExternalProcessor : public CoClassInterface {
public:
    ExternalProcessor(const CLSID& clsid, const IID& iid) : clsid_(clsid), iid_(iid) {}
    virtual ~ExternalProcessor() = default;

    const CLSID* GetClassId() const override { return &clsid_; }

    /// Tells the object its formats. Without an object there is nobody to refuse them.
    HRESULT SetFormats(const UNCOMPRESSEDAUDIOFORMAT& input, const UNCOMPRESSEDAUDIOFORMAT& output) {
        return processor_ ? processor_->SetFormats(&input, &output) : S_OK;
    }

    /// Only while `isCreated`.
    void Process(float* input, void* output, uint32_t frames) { processor_->Process(input, output, frames); }

private:
    HRESULT Initialize(void* value, BOOL flag) override;

    CLSID clsid_;
    IID iid_;
    ComPtr<IExternalProcessor> processor_;
};

inline constexpr CLSID CLSID_DolbyDigitalLive = makeGuid("{0DC39FF3-7F96-405E-BC77-1323866D97CF}");
inline constexpr IID IID_DolbyDigitalLive = makeGuid("{8C64EDA6-163F-4B60-A3FF-1153FA14A61C}");
inline constexpr CLSID CLSID_DTSInteractive = makeGuid("{B8075ECD-C182-4AA5-8B42-D32C690AA67D}");
inline constexpr IID IID_DTSInteractive = makeGuid("{55B7428B-41E0-447C-9C07-3A7C8DB2F3EC}");
inline constexpr CLSID CLSID_DTSNeoPC = makeGuid("{35493943-8CFC-4939-9972-5AE168F506E9}");
inline constexpr IID IID_DTSNeoPC = makeGuid("{B205144D-5589-4809-9536-725A9B020199}");

struct DolbyDigitalLiveInterface final : ExternalProcessor {
    DolbyDigitalLiveInterface() : ExternalProcessor(CLSID_DolbyDigitalLive, IID_DolbyDigitalLive) {}
};

struct DTSInteractiveInterface final : ExternalProcessor {
    DTSInteractiveInterface() : ExternalProcessor(CLSID_DTSInteractive, IID_DTSInteractive) {}
};

struct DTSNeoPCInterface final : ExternalProcessor {
    DTSNeoPCInterface() : ExternalProcessor(CLSID_DTSNeoPC, IID_DTSNeoPC) {}
};

/// The description of a 32-bit float stream, as external objects take it.
constexpr UNCOMPRESSEDAUDIOFORMAT describeFloatStream(uint32_t sampleRate, uint32_t channels, uint32_t mask) {
    return {KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, channels, sizeof(float), 32,
            static_cast<float>(sampleRate),  mask};
}

}  // namespace qvapo
