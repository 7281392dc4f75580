#include "DSP/Primitives/Hsp/HspSystem.h"

#include "DSP/Primitives/FpuMode.h"

namespace qvapo {
namespace {

constexpr CHspSystem kGeneric;

}  // namespace

// Constant initialisation: the pointer is valid before any other static initialiser runs.
constinit const CHspSystem* g_pHspSystem = &kGeneric;

uint32_t CHspSystem::GetAlignment() const { return alignof(float); }

uint32_t CHspSystem::GetBlockGranularity() const { return 8; }

void CHspSystem::PrepareFpu() const { fpu::setX87ControlWord(fpu::kX87MaskedNearestDouble); }

}  // namespace qvapo
