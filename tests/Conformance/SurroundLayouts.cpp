/*
 * Lists the surround formats that the conformance checks share, and runs one check over all of
 * them on a fresh chain per layout.
 */
#include "Conformance/SurroundLayouts.h"

#include <sstream>

namespace qvapo::test {

std::vector<Format> surroundLayouts(uint32_t rate, bool unmaskedToo) {
    constexpr uint32_t kFewestChannels = 4, kMostChannels = 8;
    std::vector<Format> layouts;
    for (const uint32_t mask : kSurroundMasks)
        layouts.push_back(layout(mask, rate));
    for (uint32_t channels = kFewestChannels; unmaskedToo && channels <= kMostChannels; ++channels)
        layouts.push_back(unmasked(channels, rate));
    return layouts;
}

testing::AssertionResult onEveryLockedLayout(
    const Row& row, std::span<const Format> layouts, const Settings& extraOn,
    const std::function<testing::AssertionResult(const Row& variant, Chain& chain)>& check) {
    std::ostringstream failures;
    for (const Format& format : layouts) {
        Row variant = row;
        variant.formats = format;
        variant.on.insert(variant.on.end(), extraOn.begin(), extraOn.end());
        // The chain is built unlocked so that a layout the row refuses shows as a failed lock()
        // below and is skipped.
        variant.options.lock = false;
        RowChain chain(variant);
        if (FAILED(chain->lock()))
            continue;
        if (const testing::AssertionResult result = check(variant, *chain); !result)
            failures << result.message() << "; ";
    }
    // Nothing has been written if each locked layout passed, and also if none locked, so a row
    // that takes no surround layout succeeds.
    if (failures.tellp() > 0)
        return testing::AssertionFailure() << failures.str();
    return testing::AssertionSuccess();
}

}  // namespace qvapo::test
