#pragma once

#include "Container/Chain/EffectChain.h"
#include "Container/Identifiers.h"
#include "Platform/Apo/ApoInterfaces.h"

namespace qvapo {

/// Whether a container can stream this format whatever its chain: a channel at least, at a stream rate.
/// The lock refuses any other format, and so does every question, so that no answer promises a stream
/// that the lock will not run.
bool isStreamFormat(const EfxFormat& format);

/// Answers the engine's questions about formats: first by what the kind of container takes at all, then
/// by what its chain can do. Configuration threads only.
///
/// `opposite`, the format on the other side, may be null. S_OK hands back `requested` itself, S_FALSE
/// a 32-bit float format near it. Without a chain (before initialisation) the answer is E_FAIL; without
/// a requested format, E_POINTER.
class FormatChecker {
public:
    explicit FormatChecker(ContainerKind kind) : kind_(kind) {}

    HRESULT checkInput(const EffectChain* chain, IAudioMediaType* opposite, IAudioMediaType* requested,
                       IAudioMediaType** supported) const;
    HRESULT checkOutput(const EffectChain* chain, IAudioMediaType* opposite, IAudioMediaType* requested,
                        IAudioMediaType** supported);

    /// What the modules are told about the output: 1 if a GFX container was last asked for AC-3, else 0.
    uint32_t outputMode() const { return ac3Output_ ? 1 : 0; }

private:
    enum class Side { Input, Output };

    HRESULT checkForKind(Side side, IAudioMediaType* opposite, IAudioMediaType* requested) const;
    HRESULT checkQuestion(Side side, const EffectChain* chain, IAudioMediaType* opposite,
                          IAudioMediaType* requested, IAudioMediaType** supported) const;

    const ContainerKind kind_;
    bool ac3Output_ = false;
};

}  // namespace qvapo
