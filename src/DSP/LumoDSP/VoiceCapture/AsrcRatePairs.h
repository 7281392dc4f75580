#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace qvapo {

/// The way from one rate to another.
struct AsrcRatePair {
    uint32_t inputRate = 0;
    uint32_t outputRate = 0;
    std::array<uint32_t, 2> via{};  ///< the rates in between, in order; 0 for none
};

inline constexpr std::array<uint32_t, 11> kAsrcRates{8000,  11025, 16000, 22050,  32000, 44100,
                                                     48000, 88200, 96000, 176400, 192000};

/// The pairs that one hop cannot serve: it raises a rate at most fourfold, and beyond halving it lowers a
/// rate only by a whole factor.
// clang-format off
inline constexpr AsrcRatePair kAsrcDetours[] = {
    {8000, 44100, {22050}},           {8000, 48000, {16000}},           {8000, 88200, {32000}},
    {8000, 96000, {32000}},           {8000, 176400, {16000, 48000}},   {8000, 192000, {16000, 48000}},
    {11025, 48000, {44100}},          {11025, 88200, {44100}},          {11025, 96000, {44100}},
    {11025, 176400, {44100}},         {11025, 192000, {44100, 48000}},
    {16000, 88200, {48000}},          {16000, 96000, {48000}},          {16000, 176400, {48000}},
    {16000, 192000, {48000}},
    {22050, 8000, {11025}},           {22050, 96000, {48000}},          {22050, 176400, {44100}},
    {22050, 192000, {48000}},
    {32000, 11025, {22050}},          {32000, 176400, {44100}},         {32000, 192000, {48000}},
    {44100, 8000, {11025}},           {44100, 16000, {48000}},          {44100, 192000, {176400}},
    {48000, 8000, {16000}},           {48000, 11025, {16000}},          {48000, 22050, {44100}},
    {88200, 8000, {48000, 16000}},    {88200, 11025, {44100}},          {88200, 16000, {48000}},
    {88200, 32000, {48000}},
    {96000, 8000, {32000}},           {96000, 11025, {32000, 16000}},   {96000, 16000, {48000}},
    {96000, 22050, {88200}},          {96000, 44100, {48000}},
    {176400, 8000, {48000, 16000}},   {176400, 11025, {44100}},         {176400, 16000, {48000}},
    {176400, 22050, {44100}},         {176400, 32000, {44100}},
    {192000, 8000, {48000, 16000}},   {192000, 11025, {48000, 44100}},  {192000, 16000, {48000}},
    {192000, 22050, {48000, 44100}},  {192000, 32000, {48000}},         {192000, 44100, {48000}},
    {192000, 88200, {96000}},
};
// clang-format on

/// Every ordered pair of the rates, by input rate and then by output rate.
inline constexpr auto AsrcRatePairs = [] {
    std::array<AsrcRatePair, kAsrcRates.size() * kAsrcRates.size()> pairs;
    for (size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = {kAsrcRates[i / kAsrcRates.size()], kAsrcRates[i % kAsrcRates.size()]};
    const auto indexOf = [](uint32_t rate) {
        return std::ranges::find(kAsrcRates, rate) - kAsrcRates.begin();
    };
    for (const AsrcRatePair& detour : kAsrcDetours)
        pairs[indexOf(detour.inputRate) * kAsrcRates.size() + indexOf(detour.outputRate)] = detour;
    return pairs;
}();

/// Null for a pair that is not in the table.
constexpr const AsrcRatePair* findAsrcRatePair(uint32_t inputRate, uint32_t outputRate) {
    for (const AsrcRatePair& pair : AsrcRatePairs) {
        if (pair.inputRate == inputRate && pair.outputRate == outputRate)
            return &pair;
    }
    return nullptr;
}

}  // namespace qvapo
