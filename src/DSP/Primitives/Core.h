#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// What the processing cores have in common: the record they are initialised with, and the answers of
// their set-parameter functions.

namespace qvapo {

struct core_config {
    uint32_t inLayout = 0;  ///< channel-layout ids, as for dsp_get_channel_layout()
    uint32_t outLayout = 0;
    uint32_t sampleRate = 0;
    uint32_t blockFrames = 0;  ///< frames per call of the core
    uint32_t reserved = 0;
    uint32_t upperBands = 0;  ///< band sets that travel beside the main one
};

enum core_status : int {
    CORE_OK = 0,
    CORE_BAD_INDEX = 1,
    CORE_OUT_OF_RANGE = 2,  ///< the parameter keeps its value
};

/// The values that a parameter may take, both ends included.
struct param_range {
    float min;
    float max;

    /// NaN lies in no range.
    constexpr bool contains(float value) const { return value >= min && value <= max; }
};

/// The range of a switch, and of an amount from none to all.
inline constexpr param_range kUnitRange{0.0f, 1.0f};

/// Stores `value` in `parameter` if it lies in `range`.
constexpr core_status store_param(float& parameter, float value, param_range range) {
    if (!range.contains(value))
        return CORE_OUT_OF_RANGE;
    parameter = value;
    return CORE_OK;
}

/// The same for one entry of a table of parameters, each of which has its entry in `ranges`.
template <size_t Count, class Ranges>
constexpr core_status store_param(std::array<float, Count>& table, uint32_t index, float value,
                                  const Ranges& ranges) {
    return index < Count ? store_param(table[index], value, ranges[index]) : CORE_BAD_INDEX;
}

/// A switch as the cores take it.
constexpr float asParam(bool on) { return on ? 1.0f : 0.0f; }

}  // namespace qvapo
