#pragma once

#include <optional>
#include <span>

#include "Module/Keys/CommonKeys.h"
#include "Module/PropertyInterfaces.h"

// Lines of the form "function - name: value" for the modules that log each setting they take.
// Not for the processing thread.

namespace qvapo {

class TaggedLogger;

/// How a key appears in the log.
struct TracedKey {
    template <class T>
    constexpr TracedKey(const Key<T>& typedKey, const char* label, int decimalPlaces = 2)
        : key(typedKey),
          name(label),
          decimals(decimalPlaces),
          numberOf([](const PROPVARIANT& value) { return std::optional<double>(valueOf<T>(value)); }) {}

    PROPERTYKEY key;
    const char* name;
    int decimals;
    std::optional<double> (*numberOf)(const PROPVARIANT&);  ///< nothing for a value of the wrong type
};

inline constexpr TracedKey kTracedSpeakerMode{QVPKEY_ORIM_Speaker_Mode, "QVPKEY_ORIM_Speaker_Mode", 0};

/// Logs a value if it belongs to one of `keys`. Without a logger, these two do nothing.
void traceChange(const TaggedLogger* logger, const char* function, std::span<const TracedKey> keys,
                 const PROPERTYKEY& changedKey, const PROPVARIANT& value);

/// Logs the value of each of `keys` that has one.
void traceStored(const TaggedLogger* logger, const char* function, std::span<const TracedKey> keys,
                 IAPOPropertyMgr& properties);

}  // namespace qvapo
