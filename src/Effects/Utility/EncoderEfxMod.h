#pragma once

#include "Module/BaseEfxMod.h"
#include "Module/CustomFormat.h"
#include "Module/External/ExternalProcessor.h"

namespace qvapo {

/// Hands interleaved 5.1 audio to an external real-time encoder, which turns it into AC-3 for S/PDIF.
/// Both encoders are created, and a property chooses the one that encodes. The encoder is called on the
/// processing thread and is not bound by our rules for it.
///
/// A stream that is not being encoded passes through; an AC-3 output without an encoder is silent.
class CEncoderEfxMod final : public ComDerived<CBaseAPOEfxMod, IAPOEfxModNotifySink> {
public:
    /// The node ids by which ConfigureEncoder() knows the encoders.
    static constexpr uint32_t kDolbyDigitalLiveNode = 33;
    static constexpr uint32_t kDtsInteractiveNode = 34;

    CEncoderEfxMod();

    /// What the encoders are created with: the engine's initialisation record, or null.
    HRESULT SetEncoderInitData(void* initData);

    /// Creates one encoder, for a device that `value` names or else for the init data. Answers as
    /// CoClassInterface::Create() does.
    HRESULT ConfigureEncoder(void* value, uint32_t nodeId);

    /// Offers AC-3 as a custom format, under the name of the encoders that exist.
    void UpdateCustomFormat();

    HRESULT Initialize(IAPOPropertyMgr* properties) override;
    HRESULT OnPropertyChanged(PROPERTYKEY, const PROPVARIANT*, BOOL*) override { return S_OK; }
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;
    uint32_t GetLatency() override;

    HRESULT SetFormats(EfxFormat in, EfxFormat out) override;
    HRESULT GetSupportedInputFormats(EfxFormat proposed, FormatList& list) override;
    HRESULT GetSupportedOutputFormats(EfxFormat proposed, FormatList& list) override;
    HRESULT GetCustomFormats(std::vector<CustomFormat>& formats) override;

private:
    HRESULT prepare() override;
    void start() override;
    void release() override { work_ = {}; }

    void select(ExternalProcessor& encoder, uint32_t latency);

    DolbyDigitalLiveInterface dolby_;
    DTSInteractiveInterface dts_;
    ExternalProcessor* selected_ = nullptr;  ///< null if none is chosen or the chosen one is absent
    uint32_t selectedLatency_ = 0;

    void* initData_ = nullptr;
    bool offersAc3_ = false;
    bool encoding_ = false;  ///< the formats are 5.1 in and AC-3 out
    const wchar_t* customFormatName_ = nullptr;
    WorkBuffer work_;
};

}  // namespace qvapo
