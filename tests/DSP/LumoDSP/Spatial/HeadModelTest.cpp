#include "DSP/LumoDSP/Spatial/HeadModel.h"

#include <gmock/gmock.h>

#include <numbers>

#include "Support/Ears.h"

namespace qvapo::test {
namespace {

using ::testing::DoubleNear;
using ::testing::Pointwise;

TEST(Ears, TheSphereObeysItsLimits) {
    // Far below the head's first resonance the delay is 3 (a/c) sin(azimuth) and the head casts no
    // shadow; far above it the facing ear hears the doubled pressure at a wall.
    const EarPair low = sourceAt(30)(50);
    EXPECT_NEAR(std::arg(low.left / low.right) / (2 * std::numbers::pi * 50), 3 * 0.0875 / 343 / 2, 2e-6);
    EXPECT_NEAR(std::abs(low.right), 1, 0.01);
    EXPECT_NEAR(std::abs(sourceAt(90)(20000).left), 2, 0.02);
}

TEST(HeadModel, GivesTheCuesOfARigidSphere) {
    for (double rate : {44100, 48000}) {
        // Not 90 degrees: a perfect sphere focuses sound onto the far ear there, which no real head does.
        for (double azimuth : {0, 15, 30, 60, 135, 180}) {
            SCOPED_TRACE(azimuth);
            const auto [nearEar, farEar] = sphericalHead(azimuth, rate, 128);
            const EarCues model = cuesOf(overHeadphones(Signal(nearEar.begin(), nearEar.end()),
                                                        Signal(farEar.begin(), farEar.end()), rate));
            const EarCues exact = cuesOf(sourceAt(azimuth));
            EXPECT_NEAR(model.itdMicroseconds, exact.itdMicroseconds, 100);
            EXPECT_NEAR(model.ildDb, exact.ildDb, 6);
            EXPECT_NEAR(dcGain(farEar), 1, 1e-4);
        }
    }
}

TEST(HeadModel, DivisionAndFittingRecoverAKnownFilter) {
    const Taps filter{0.5, -0.25, 0.125, 0.3, 0, -0.1};
    const Taps ear = sphericalHead(30, 48000, 32).nearEar;
    EXPECT_THAT(deconvolved(convolved(filter, ear, 32), ear, 6), Pointwise(DoubleNear(1e-12), filter));

    FirFit fit{.target = [&](double hz) { return frequencyResponse(filter, hz, 48000); },
               .weight = [](double hz) { return 1 / (1 + hz / 4000); },
               .sampleRate = 48000,
               .taps = 6,
               .fixedTaps = {0.5, -0.25}};
    EXPECT_THAT(fitCausalFir(fit), Pointwise(DoubleNear(1e-9), filter));

    fit.regularisation = 1e9;
    fit.prior = {0, 0, 1};
    EXPECT_THAT(fitCausalFir(fit), Pointwise(DoubleNear(1e-6), Taps{0.5, -0.25, 1, 0, 0, 0}));
}

}  // namespace
}  // namespace qvapo::test
