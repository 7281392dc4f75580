#pragma once

// Searches a chain for formats on which every module agrees with its neighbours. Configuration
// threads only.

#include <optional>
#include <span>

#include "Module/EfxMod.h"
#include "Platform/Com/ComPtr.h"

namespace qvapo {

/// A chain in processing order, never empty.
using Modules = std::span<const ComPtr<IAPOEfxMod>>;

/// Whether a successful negotiation also gives each module its formats.
enum class Apply : bool { No, Yes };

/// Steps to the next layout that a range of formats is tried with. False after the last one.
bool AdjustChannelLayout(EfxFormat& format);

/// Whether the chain can make `output` from exactly `targetInput`, asking from the last module back.
bool NegotiateInputFormat(Modules modules, const EfxFormat& targetInput, const EfxFormat& output,
                          Apply apply);

/// Whether the chain can make exactly `targetOutput` from `input`, asking from the first module on.
/// The modules on the way learn the output mode (1 for AC-3) even if nothing is applied.
bool NegotiateOutputFormat(Modules modules, const EfxFormat& input, const EfxFormat& targetOutput,
                           Apply apply, uint32_t outputMode);

/// An input near `wantedInput` from which the chain can make `output`.
std::optional<EfxFormat> ProposeInputFormats(Modules modules, const EfxFormat& wantedInput,
                                             const EfxFormat& output);

/// An output near `wantedOutput` that the chain can make from `input`.
std::optional<EfxFormat> ProposeOutputFormats(Modules modules, const EfxFormat& input,
                                              const EfxFormat& wantedOutput);

}  // namespace qvapo
