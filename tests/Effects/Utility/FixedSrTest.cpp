#include <gtest/gtest.h>

#include "Module/Keys/VoiceCaptureKeys.h"
#include "Module/VoiceModuleKeyList.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {
namespace {

TEST(FixedRate, PinsItsRateOnlyWhileAVoiceSwitchWasOnAtLock) {
    VoiceModuleKeyList::GetInstance().Add(kBeamFormingEnableKey);
    const Audio input = noiseAudio(2, 4800);
    for (const auto& [id, rate, otherRate] :
         {std::tuple{EFXMOD_FIXED_SR_16K, 16000u, 48000u}, {EFXMOD_FIXED_SR_48K, 48000u, 16000u}}) {
        Chain chain({id}, stereo(44100), {{kBeamFormingEnableKey, 1u}});  // not a boolean, so off
        chain.set(kBeamFormingEnableKey, true);
        EXPECT_EQ(chain.processAligned(input), input);
        chain.unlock();
        EXPECT_EQ(chain.negotiate(), S_OK);

        EXPECT_TRUE(FAILED(chain.lock(stereo(otherRate))));
        ASSERT_EQ(chain.lock(stereo(rate)), S_OK);
        EXPECT_EQ(chain.processAligned(input), input);

        chain.set(kBeamFormingEnableKey, false);
        EXPECT_NO_THROW(chain.relock(stereo(44100)));
    }
}

}  // namespace
}  // namespace qvapo::test
