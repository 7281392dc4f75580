#include "DSP/LumoDSP/EqDynamics/DynRestoreTuning.h"

#include <algorithm>

#include "DSP/LumoDSP/EqDynamics/Restoration.h"

namespace qvapo {
namespace {

struct RateRow {
    uint32_t sampleRate;
    dyn_restore_detector_filters detectors;
    StrengthCurve lowShelfNegPole;
    StrengthCurve highShelfPole;
};

/// The first row also serves every rate that has none.
constexpr RateRow kRates[] = {
    {44100,
     {{1.8706962f, -0.8793256f, 0.19181582f, -0.36637273f, 0.19181582f},
      {-0.53756213f, -0.7356503f, 0.09471719f, -0.18943438f, 0.09471719f}},
     {-0.950764f, -0.968659f, -0.977713f, -0.98226f},
     {0.720261f, 0.704512f, 0.652549f, 0.633565f}},
    {22050,
     {{1.7384127f, -0.7714767f, 0.19202645f, -0.31792495f, 0.19202645f},
      {-1.8909482f, -0.93456703f, 0.0034483767f, -0.0068967533f, 0.0034483767f}},
     {-0.903634f, -0.93785673f, -0.9559615f, -0.96472555f},
     {0.4991599f, 0.47326446f, 0.38894024f, 0.35825276f}},
    {24000,
     {{1.7601728f, -0.7882523f, 0.191461f, -0.32676303f, 0.191461f},
      {-1.909095f, -0.94252324f, 0.0026427286f, -0.0052854572f, 0.0026427286f}},
     {-0.9111271f, -0.94276434f, -0.9594682f, -0.9675456f},
     {0.53232527f, 0.5078777f, 0.42823905f, 0.39926305f}},
    {32000,
     {{1.8211033f, -0.8372025f, 0.19096486f, -0.34973142f, 0.19096486f},
      {-1.3379416f, -0.8057474f, 0.03698329f, -0.07396658f, 0.03698329f}},
     {-0.93261707f, -0.9567693f, -0.9694482f, -0.975561f},
     {0.63145643f, 0.6114512f, 0.5460529f, 0.52220416f}},
    {48000,
     {{1.881295f, -0.88860905f, 0.19215222f, -0.36967638f, 0.19215222f},
      {-0.32822862f, -0.72821003f, 0.11067825f, -0.2213565f, 0.11067825f}},
     {-0.9545778f, -0.97097296f, -0.9795288f, -0.98364115f},
     {0.74033254f, 0.725543f, 0.6768282f, 0.6589404f}},
};

const RateRow& rowFor(uint32_t sampleRate) {
    const RateRow* row = std::ranges::find(kRates, sampleRate, &RateRow::sampleRate);
    return row != std::end(kRates) ? *row : kRates[0];
}

}  // namespace

dyn_restore_tuning dyn_restore_tuning_for(float strength, uint32_t sampleRate) {
    const StrengthBlend blend(strength);
    const RateRow& rate = rowFor(sampleRate);
    return {
        .makeUpGain = blend({1.0416666f, 1.1f, 1.1f, 1.0f}),
        .lowShelfNegPole = blend(rate.lowShelfNegPole),
        .highShelfPole = blend(rate.highShelfPole),
        .lowBoostScale = blend({0.0f, 0.152165f, 0.260872f, 0.304361f}),
        .highBoostScale = blend({0.0f, 0.608722f, 0.869594f, 1.173925f}),
        .lowRelease = blend({0.110532f, 0.049618f, 0.040618f, 0.024621f}),
        .highRelease = blend({0.33244f, 0.182323f, 0.074062f, 0.030081f}),
        .detectionGain = blend({1.209784f, 0.926171f, 0.798636f, 0.798636f}),
        .detectionThreshold = blend({0.45f, 0.45f, 0.5f, 0.2f}),
        .surroundLowDb = blend({0.0f, 3.333232f, 4.133122f, 5.199744f}),
        .surroundHighDb = blend({0.0f, 2.799768f, 3.599963f, 5.466475f}),
    };
}

const dyn_restore_detector_filters& dyn_restore_detectors_for(uint32_t sampleRate) {
    return rowFor(sampleRate).detectors;
}

}  // namespace qvapo
