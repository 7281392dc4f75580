#pragma once

#include <xmmintrin.h>

#include "DSP/Primitives/FpuMode.h"
#include "Module/BaseEfxMod.h"

namespace qvapo::test {

/// A module that notes the floating-point mode in which it is made to process, without the exception flags
/// and the reserved bits of the x87 word. It pulls nothing, and what its frames hold does not matter.
class ModeProbe final : public CBaseAPOEfxMod {
public:
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override {
        mxcsr = _mm_getcsr() & ~_MM_EXCEPT_MASK;
        x87 = fpu::x87ControlWord() & 0xF3F;
        buffer.frames += frames;
        return S_OK;
    }

    uint32_t mxcsr = 0;
    uint16_t x87 = 0;
};

}  // namespace qvapo::test
