#pragma once

#include "Container/Identifiers.h"
#include "Module/EfxMod.h"
#include "Platform/Com/ComPtr.h"

namespace qvapo {

/// The APOInitSystemEffects or APOInitSystemEffects2 that a container is being initialised with, which
/// the external encoder and upmix objects want to see. Null under APOInitSystemEffects3.
using EngineInitData = void*;

/// The module for an id; a pass-through module for an id without a class of its own. Null only if
/// there is no memory for it.
ComPtr<IAPOEfxMod> CreateEffectModule(ModuleId id, EngineInitData initData);

}  // namespace qvapo
