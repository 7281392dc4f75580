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

/// While one lives, the thread is in a mode unlike the processing mode in every part, as another object on
/// the engine's thread might leave it: masked, rounding down and flushing to zero on SSE, single precision
/// rounding towards zero on x87. Afterwards the thread has its own mode back.
class ForeignMode {
public:
    static constexpr uint32_t kMxcsr = 0x1F80 | 0x2000 | _MM_FLUSH_ZERO_ON;
    static constexpr uint16_t kX87 = 0xC7F;

    ForeignMode() {
        _mm_setcsr(kMxcsr);
        fpu::setX87ControlWord(kX87);
    }
    ~ForeignMode() {
        fpu::setX87ControlWord(x87_);
        _mm_setcsr(mxcsr_);
    }

    ForeignMode(const ForeignMode&) = delete;
    ForeignMode& operator=(const ForeignMode&) = delete;

private:
    const uint32_t mxcsr_ = _mm_getcsr();
    const uint16_t x87_ = fpu::x87ControlWord();
};

}  // namespace qvapo::test
