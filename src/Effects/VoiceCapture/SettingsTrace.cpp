/*
 * Logs settings by looking each key up in a table, which supplies the label, the number of
 * decimals and the conversion to a number.
 */
#include "Effects/VoiceCapture/SettingsTrace.h"

#include "Module/PropertyValues.h"
#include "Module/TaggedLogger.h"

namespace qvapo {

void traceChange(const TaggedLogger* logger, const char* function, std::span<const TracedKey> keys,
                 const PROPERTYKEY& changedKey, const PROPVARIANT& value) {
    for (const TracedKey& traced : keys) {
        if (!logger || !sameKey(traced.key, changedKey))
            continue;
        // A value of the wrong type yields no number and is passed over without a line.
        if (const std::optional<double> number = traced.numberOf(value))
            logger->Print(kLogDetail, "%s - %s: %.*f", function, traced.name, traced.decimals, *number);
    }
}

void traceStored(const TaggedLogger* logger, const char* function, std::span<const TracedKey> keys,
                 IAPOPropertyMgr& properties) {
    for (const TracedKey& traced : keys) {
        // Without a logger the store is not even read. traceChange() searches the whole list
        // again, so a key listed twice would be logged 2 x 2 = 4 times.
        if (const auto value = logger ? readVariant(properties, traced.key) : std::nullopt)
            traceChange(logger, function, keys, traced.key, *value);
    }
}

}  // namespace qvapo
