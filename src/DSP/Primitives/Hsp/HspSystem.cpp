#include "DSP/Primitives/Hsp/HspSystem.h"

namespace qvapo {
namespace {

constexpr CHspSystem kGeneric;

}  // namespace

// Constant initialisation: the pointer is valid before any other static initialiser runs.
constinit const CHspSystem* g_pHspSystem = &kGeneric;

uint32_t CHspSystem::GetAlignment() const { return alignof(float); }

uint32_t CHspSystem::GetBlockGranularity() const { return 8; }

void CHspSystem::PrepareFpu() const {
    static constexpr uint16_t kMaskedNearestDouble = 0x23F;
    asm volatile("fldcw %0" : : "m"(kMaskedNearestDouble));
}

}  // namespace qvapo
