#pragma once

#include <xmmintrin.h>

#include "DSP/Primitives/FpuMode.h"
#include "Module/BaseEfxMod.h"

namespace qvapo::test {

/// A module that notes the floating-point mode in which it is made to process, and that in which it is
/// locked, without the exception flags and the reserved bits of the x87 word. It pulls nothing, and what its
/// frames hold does not matter.
class ModeProbe final : public CBaseAPOEfxMod {
public:
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override {
        note(mxcsr, x87);
        buffer.frames += frames;
        return S_OK;
    }

    uint32_t mxcsr = 0, mxcsrAtLock = 0;
    uint16_t x87 = 0, x87AtLock = 0;

private:
    HRESULT prepare() override {
        note(mxcsrAtLock, x87AtLock);
        return S_OK;
    }

    static void note(uint32_t& mxcsrNow, uint16_t& x87Now) {
        mxcsrNow = _mm_getcsr() & ~_MM_EXCEPT_MASK;
        x87Now = fpu::x87ControlWord() & 0xF3F;
    }
};

}  // namespace qvapo::test
