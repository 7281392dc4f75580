/*
 * Checks that VoiceModuleKeyList holds each key once, at the index of its first Add, also while
 * several threads use it.
 */
#include "Module/VoiceModuleKeyList.h"

#include <gtest/gtest.h>

#include <thread>

#include "Module/Keys/VoiceCaptureKeys.h"

namespace qvapo::test {
namespace {

TEST(VoiceModuleKeyList, KeepsEachKeyOnceInOrderAndForGood) {
    VoiceModuleKeyList list;
    EXPECT_EQ(list.Find(kBeamFormingEnableKey), -1);
    list.Add(kBeamFormingEnableKey);
    list.Add(kKeyClickEnableKey);
    list.Add(kBeamFormingEnableKey);
    // Remove leaves the key in the list, as the size of 2 below shows.
    list.Remove(kBeamFormingEnableKey);

    EXPECT_EQ(list.Get().size(), 2u);
    EXPECT_EQ(list.Find(kBeamFormingEnableKey), 0);
    EXPECT_EQ(list.Find(kKeyClickEnableKey), 1);
    EXPECT_EQ(list.Find(kNoiseReductionEnableKey), -1) << "the same GUID with another id";
}

TEST(VoiceModuleKeyList, StaysWholeWhenThreadsAddAndRead) {
    constexpr DWORD kKeys = 200;
    VoiceModuleKeyList list;
    const auto addAll = [&] {
        for (DWORD id = 0; id < kKeys; ++id) {
            list.Add(PKEY_QV_VoiceShared.at<bool>(id));
            // Each thread adds ids upward from 0, so an id can enter only after all lower ones and
            // lands at its own index, whichever thread wins.
            EXPECT_EQ(list.Get().at(id).pid, id);
        }
    };
    { const std::jthread threads[]{std::jthread(addAll), std::jthread(addAll), std::jthread(addAll)}; }
    EXPECT_EQ(list.Get().size(), kKeys);
}

}  // namespace
}  // namespace qvapo::test
