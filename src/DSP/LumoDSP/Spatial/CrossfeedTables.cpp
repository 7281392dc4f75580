/*
 * Holds ready-made filter designs for a two-speaker crossfeed, one per supported sample rate, and
 * copies the matching one into the caller's state. Each side gets a direct cascade of three
 * sections and a cross cascade of two, with one delay length for the whole state. The table is
 * constant; the filter memories live in the state.
 */
#include "DSP/LumoDSP/Spatial/CrossfeedTables.h"

#include <algorithm>
#include <array>

namespace qvapo {
namespace {

/// The feedback coefficients are added, as CHspIIR2State has them.
struct Section {
    float b0, b1, b2, a1, a2;
};

struct CrossfeedDesign {
    uint32_t sampleRate;
    // About 0.25 ms at every rate: 12 samples at 48000 Hz are 0.25 ms, and 6 at 22050 Hz are 0.27
    // ms.
    uint32_t delaySamples;
    std::array<Section, 3> direct;  ///< lifts the bass by about 7 dB and lowers the treble by about 4 dB
    std::array<Section, 2> cross;   ///< -1 at DC, falling to about -9.7 dB at 10 kHz
};

// Later sections have b0 = 1, so the first one carries the cascade's overall gain. As feedback is
// added, the gain at DC is (b0 + b1 + b2) / (1 - a1 - a2): the cross sections at 48000 Hz give
// -0.359 and 2.786, whose product is about -1. Flipping the signs of a1 and a2 would break every
// design.
constexpr std::array<CrossfeedDesign, 5> g_rateBiquadTables{{
    {48000,
     12,
     {{{0.6420837f, -1.2315937f, 0.5930796f, 1.8780762f, -0.8802252f},
       {1.0f, -1.8000213f, 0.87494445f, 1.8443807f, -0.90008795f},
       {1.0f, -1.6889824f, 0.8855215f, 1.7241327f, -0.9186885f}}},
     {{{-0.3590681f, 0.5807963f, -0.25229397f, 1.7196519f, -0.8048935f},
       {1.0f, -1.780265f, 0.7984522f, 1.8799155f, -0.8864439f}}}},
    {44100,
     11,
     {{{0.6448033f, -1.2356627f, 0.5955921f, 1.884208f, -0.8869787f},
       {1.0f, -1.7775345f, 0.86992145f, 1.8230646f, -0.89349836f},
       {1.0f, -1.6350437f, 0.87540746f, 1.6724076f, -0.9101097f}}},
     {{{-0.3638452f, 0.5789549f, -0.25099987f, 1.690153f, -0.79322994f},
       {1.0f, -1.7431673f, 0.76676154f, 1.8663205f, -0.8745556f}}}},
    {32000,
     8,
     {{{0.6492063f, -1.2204322f, 0.57993186f, 1.8345853f, -0.83961314f},
       {1.0f, -1.6537052f, 0.82083493f, 1.7276242f, -0.85485226f},
       {1.0f, -1.4026523f, 0.83392805f, 1.4495327f, -0.8803929f}}},
     {{{-0.38102007f, 0.5480875f, -0.2290358f, 1.5459936f, -0.7264045f},
       {1.0f, -1.6411543f, 0.6838531f, 1.817779f, -0.83242685f}}}},
    {24000,
     6,
     {{{0.6548389f, -1.2027394f, 0.5627399f, 1.7828246f, -0.7911992f},
       {1.0f, -1.4875492f, 0.76806706f, 1.5970261f, -0.8128937f},
       {1.0f, -1.0719666f, 0.7876523f, 1.1231649f, -0.84616977f}}},
     {{{-0.4005934f, 0.48942906f, -0.19410901f, 1.3441185f, -0.6423138f},
       {1.0f, -1.5345373f, 0.60725343f, 1.7561953f, -0.78174317f}}}},
    {22050,
     6,
     {{{0.65823466f, -1.1987255f, 0.557897f, 1.7655461f, -0.77527124f},
       {1.0f, -1.4251125f, 0.7514092f, 1.5466975f, -0.7990349f},
       {1.0f, -0.94255567f, 0.7718157f, 0.994314f, -0.8340863f}}},
     {{{-0.4073006f, 0.46504584f, -0.18147564f, 1.2684872f, -0.61399555f},
       {1.0f, -1.4997737f, 0.58415794f, 1.734631f, -0.7646731f}}}},
}};

template <size_t Sections>
std::array<CHspIIR2State, Sections> cascade(const std::array<Section, Sections>& sections) {
    std::array<CHspIIR2State, Sections> states;
    std::ranges::transform(sections, states.begin(), [](const Section& s) {
        // Members are set by name because the two types order them differently: Section starts
        // with b0, the state with a1. Those not named take their defaults.
        return CHspIIR2State{.a1 = s.a1, .a2 = s.a2, .b0 = s.b0, .b1 = s.b1, .b2 = s.b2};
    });
    return states;
}

}  // namespace

void SelectRateBiquadTables(HspCrossfeedState& state, uint32_t sampleRate) {
    // Only an exact match counts, with no nearest rate: 96000 finds nothing, and the previous
    // design and its memory stay in force.
    const auto design = std::ranges::find(g_rateBiquadTables, sampleRate, &CrossfeedDesign::sampleRate);
    if (design == g_rateBiquadTables.end())
        return;
    // Replaces the whole state in one assignment, so delay and filters always belong to the same
    // rate. Left and right share a design but get separate copies, each with its own history.
    state = {.delay = design->delaySamples,
             .left = cascade(design->direct),
             .right = cascade(design->direct),
             .leftToRight = cascade(design->cross),
             .rightToLeft = cascade(design->cross)};
}

}  // namespace qvapo
