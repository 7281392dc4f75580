/*
 * Holds the tables behind the dynamic restoration and turns a strength into one set of tuning
 * values. The band filters and shelf poles come from the row for the sample rate, the other values
 * from curves that serve every rate. A caller looks up the row first and passes it to the blend.
 */
#include "DSP/LumoDSP/EqDynamics/VantrixTuning.h"

#include <algorithm>

namespace qvapo {
namespace {

// Each row gives the rate, the low and the high band filter, and the poles of the bass and treble
// shelves at the four strengths. The bass poles are stored negated: -0.954675 stands for a pole at
// 0.954675. Poles move towards 1 as the rate grows, so a new rate needs a row of its own.
constexpr VantrixRate kRates[] = {
    {22050,
     {2.700681f, -2.443797f, 0.7397001f, 0.02825776f, -0.02654993f, -0.02654993f, 0.02825776f},
     {-2.633919f, -2.531066f, -0.8817943f, 0.001919058f, -0.005757174f, 0.005757174f, -0.001919058f},
     {-0.903836f, -0.93827f, -0.955912f, -0.964829f},
     {0.49918f, 0.473345f, 0.388936f, 0.358324f}},
    {44100,
     {2.850206f, -2.711096f, 0.8604333f, 0.01501614f, -0.01478796f, -0.01478796f, 0.01501614f},
     {-1.057236f, -1.087358f, -0.7089897f, 0.0401415f, -0.1204245f, 0.1204245f, -0.0401415f},
     {-0.950764f, -0.968659f, -0.977713f, -0.98226f},
     {0.720261f, 0.704512f, 0.652549f, 0.633565f}},
    {48000,
     {2.862358f, -2.733738f, 0.8710247f, 0.01387015f, -0.01369219f, -0.01369219f, 0.01387015f},
     {-0.7938588f, -0.8937598f, -0.6870557f, 0.05160565f, -0.154817f, 0.154817f, -0.05160565f},
     {-0.954675f, -0.971169f, -0.979505f, -0.98369f},
     {0.740344f, 0.725589f, 0.676826f, 0.658982f}},
    {96000,
     {2.931109f, -2.864481f, 0.9333262f, 0.007156624f, -0.007133641f, -0.007133641f, 0.007156624f},
     {0.7599544f, -0.1912149f, -0.5025024f, 0.1810834f, -0.5432501f, 0.5432501f, -0.1810834f},
     {-0.977081f, -0.985481f, -0.9897f, -0.991812f},
     {0.861871f, 0.853541f, 0.825673f, 0.81535f}},
    {192000,
     {2.965532f, -2.931631f, 0.9660931f, 0.003637768f, -0.003634847f, -0.003634847f, 0.003637768f},
     {1.537588f, -0.5036381f, -0.2380116f, 0.3504018f, -1.051206f, 1.051206f, -0.3504018f},
     {-0.988475f, -0.992714f, -0.994837f, -0.995897f},
     {0.92856f, 0.924101f, 0.909062f, 0.903444f}},
};

}  // namespace

const VantrixRate* findVantrixRate(uint32_t sampleRate) {
    // The match is exact. The row is static, so the pointer stays valid for good.
    const VantrixRate* row = std::ranges::find(kRates, sampleRate, &VantrixRate::sampleRate);
    return row != std::end(kRates) ? row : nullptr;
}

VantrixTuning vantrixTuningFor(float strength, const VantrixRate& rate) {
    const StrengthBlend blend(strength);
    // More strength means deeper shelves and slower releases. At the first stored strength a low
    // boost halves in about 6 steps, at the last in about 28.
    return {
        .lowShelfNegPole = blend(rate.lowShelfNegPole),
        .highShelfPole = blend(rate.highShelfPole),
        .lowDepth = blend({0.130436f, 0.152165f, 0.260872f, 0.304361f}),
        .highDepth = blend({0.521744f, 0.608722f, 0.869594f, 1.17393f}),
        .lowRelease = blend({0.110532f, 0.049618f, 0.040618f, 0.024621f}),
        .highRelease = blend({0.33244f, 0.182323f, 0.074062f, 0.030081f}),
        .detectorGain = blend({0.604892f, 0.463086f, 0.399318f, 0.399318f}),
        .detectorOffset = blend({0.45f, 0.45f, 0.5f, 0.2f}),
        .outputLowDb = blend({1.19999f, 3.33323f, 4.13312f, 5.19974f}),
        .outputHighDb = blend({1.99988f, 2.79977f, 3.59996f, 5.46648f}),
    };
}

}  // namespace qvapo
