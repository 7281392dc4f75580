#pragma once

#include <functional>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "Rows/Rows.h"

// What the checks of the surround layouts share.

namespace qvapo::test {

/// Every mask of four to eight channels that a stream may have.
inline constexpr uint32_t kSurroundMasks[] = {kMaskQuad,        kMaskSurround,    kMask5Point1,
                                              kMask5Point1Side, kMask6Point1Side, kMask6Point1,
                                              kMask7Point1,     kMask7Point1Wide};

/// Those layouts at `rate`, and with `unmaskedToo` the counts of four to eight channels with mask 0.
std::vector<Format> surroundLayouts(uint32_t rate, bool unmaskedToo = false);

/// Locks the row at each layout, in and out, with `extraOn` also on, and has `check` judge the chain.
/// Layouts that the row refuses are skipped; the failures of the others are joined.
testing::AssertionResult onEveryLockedLayout(
    const Row& row, std::span<const Format> layouts, const Settings& extraOn,
    const std::function<testing::AssertionResult(const Row& variant, Chain& chain)>& check);

}  // namespace qvapo::test
