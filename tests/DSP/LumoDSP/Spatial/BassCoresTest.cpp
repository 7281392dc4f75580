#include <gtest/gtest.h>

#include <cmath>

#include "DSP/LumoDSP/Spatial/BassManager.h"
#include "DSP/LumoDSP/Spatial/BassMgmt.h"
#include "Support/Meters.h"

namespace qvapo::test {
namespace {

TEST(BassManager, DesignsAnewWhenOnlyTheSpeakersChange) {
    CDummySource source({48000, kSampleTypeFloat, 2, kMaskStereo});
    StreamStatus status = kStreamUnsuccessful;
    CBassManager manager(status, source);
    ASSERT_EQ(status, kStreamOk);
    manager.enableBoost(true);
    manager.enableRedirect(true);
    manager.Configure();

    manager.NegotiateFormat(
        {48000, kSampleTypeFloat, 2, speakerBit(kFrontCentre) | speakerBit(kLowFrequency)});
    Signal centre = impulse(8192), lfe(8192);
    _AUDIOBUFFER buffer{.frames = 8192, .channels = {nullptr, nullptr, centre.data(), lfe.data()}};
    manager.Read(buffer);
    EXPECT_NEAR(responseDbAt(centre, 150, 48000), -3.01, 0.02);
    EXPECT_NEAR(responseDbAt(lfe, 100, 48000), -15 - 6.02, 0.02);
}

TEST(BassManager, RefusesIntegersAndNeedsASinkToPassChangesTo) {
    CDummySource source({48000, 1, 2, kMaskStereo});
    StreamStatus status = kStreamOk;
    CBassManager manager(status, source);
    EXPECT_EQ(status, kStreamNotSupported);
    EXPECT_EQ(manager.SetState(kStreamRunning), kStreamUnsuccessful);
    EXPECT_EQ(manager.SetFormat({48000, kSampleTypeFloat, 2, 0}), kStreamUnsuccessful);
    EXPECT_EQ(manager.sourceFormat(), StreamFormat{});
}

TEST(BassMgmtCore, ClampsTheVirtualFrequencyAndRefusesOtherBadValues) {
    bass_mgmt_state core;
    bass_mgmt_init(core, {.outLayout = DSP_LAYOUT_STEREO, .sampleRate = 48000, .blockFrames = 128});
    EXPECT_EQ(bass_mgmt_set_param(core, 14, 20), CORE_OK);
    EXPECT_EQ(bass_mgmt_set_param(core, 14, NAN), CORE_OUT_OF_RANGE);
    EXPECT_EQ(core.pending[BASS_MGMT_VIRTUAL_HZ], 32);
    EXPECT_EQ(bass_mgmt_set_param(core, 10, 5), CORE_OUT_OF_RANGE);
    EXPECT_EQ(bass_mgmt_set_param(core, 0, DSP_LAYOUT_ONE_CHANNEL), CORE_OUT_OF_RANGE);
    EXPECT_EQ(bass_mgmt_set_param(core, 15, 0), CORE_BAD_INDEX);
}

}  // namespace
}  // namespace qvapo::test
