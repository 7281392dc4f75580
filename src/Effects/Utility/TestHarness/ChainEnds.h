#pragma once

#include "Module/BaseEfxMod.h"

// The two ends of a harness chain, which join a block record to the modules' buffer descriptors.

namespace qvapo {

/// A module that is a member of its test: it counts no references and takes any formats.
class EmbeddedEfxMod : public CBaseAPOEfxMod {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_FAIL; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT SetFormats(EfxFormat in, EfxFormat out) override { return storeFormats(in, out); }
};

/// Delivers the inputs of a block record.
class EfxModSource final : public EmbeddedEfxMod {
public:
    /// A frame limit of 0 is none.
    void setBlock(const band_table& record, uint32_t frameLimit = 0);

    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

private:
    band_table record_;
    uint32_t frameLimit_ = 0;
};

/// Pulls the chain into the outputs of a block record.
class EfxModDest final : public EmbeddedEfxMod {
public:
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override { return pull(frames, buffer); }

    /// Pulls the locked frame count.
    HRESULT PullBlock(const band_table& record);
};

}  // namespace qvapo
