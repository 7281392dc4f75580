#pragma once

// Tests on the engine's media types, and their conversion to and from a chain's formats. Each test is
// false for a null media type.

#include "Module/EfxFormat.h"
#include "Platform/Apo/ApoInterfaces.h"
#include "Platform/Com/ComPtr.h"

namespace qvapo {

bool IsFloat32MediaType(IAudioMediaType* type);
bool IsFloatMediaType(IAudioMediaType* type);
bool IsAc3MediaType(IAudioMediaType* type);
bool IsCompressedMediaType(IAudioMediaType* type);

/// Whether the format has no mask, or one that we know for its channel count.
bool IsValidChannelLayout(IAudioMediaType* type);
bool IsChannelMaskForCount(uint32_t mask, uint32_t channels);

/// False for a null media type. A type that is neither float nor AC-3 leaves the format's sample width
/// and AC-3 flag as they were.
bool MediaTypeToEfxFormat(IAudioMediaType* type, EfxFormat& format);

/// The extensible 32-bit float type with the format's rate and layout; null if there is no memory.
ComPtr<IAudioMediaType> CreateFloatMediaType(const EfxFormat& format);

/// A 32-bit float type to suggest in place of `requested` without asking a chain. It follows `opposite`
/// if there is one, but keeps the requested layout if the chain can change layouts.
ComPtr<IAudioMediaType> suggestFloatMediaType(IAudioMediaType* opposite, IAudioMediaType* requested,
                                              bool chainChangesLayout);

}  // namespace qvapo
