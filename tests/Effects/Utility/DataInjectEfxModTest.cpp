#include <gtest/gtest.h>

#include <limits>

#include "Module/Keys/UtilityKeys.h"
#include "Support/Chain/Chain.h"
#include "Support/SourceModule.h"
#include "Support/TempFolder.h"
#include "Support/WaveFiles.h"

namespace qvapo::test {
namespace {

class DataInject : public testing::Test {
protected:
    Settings playing(const char* name) const {
        return {{PKEY_QV_DataInject_1, true}, {kDataInjectPathKey, (folder / name).wstring()}};
    }

    TempFolder folder;
    const Audio content{ramp(1000, 0x1p-15f, 0x1p-15f), ramp(1000, -1, 0x1p-10f)};
    const Audio input = noiseAudio(2, 2400);
};

TEST_F(DataInject, PlaysTheFileOnceAtEachLockWithoutPulling) {
    writeWave(folder / "in.wav", content, 48000, 16);
    const auto upstream = makeCom<SourceModule>();
    Chain chain({EFXNODE_PASSTHRU, EFXMOD_DATA_INJECT}, stereo(48000), playing("in.wav"),
                {.createModule = [&](ModuleId id) { return id == EFXNODE_PASSTHRU ? upstream : nullptr; }});

    const Audio expected{joined(content[0], Signal(1400)), joined(content[1], Signal(1400))};
    EXPECT_EQ(chain.process(input), expected);
    chain.relock();
    EXPECT_EQ(chain.process(input), expected);
    EXPECT_EQ(upstream->pulls, 0u);
}

TEST_F(DataInject, PlaysSamplesOfAFloatFileThatAreNotFiniteAsZeroAndHugeOnesAsTheBound) {
    Audio file = content;
    file[0][10] = std::numeric_limits<float>::quiet_NaN();
    file[1][600] = -std::numeric_limits<float>::infinity();
    file[1][601] = std::numeric_limits<float>::max();
    file[1][602] = -1e20f;
    file[1][603] = 1000.0f;  // the bound itself passes as it is
    writeWave(folder / "bad.wav", file, 48000);
    Chain chain({EFXMOD_DATA_INJECT}, stereo(48000), playing("bad.wav"));

    Audio expected{joined(file[0], Signal(1400)), joined(file[1], Signal(1400))};
    expected[0][10] = expected[1][600] = 0.0f;
    expected[1][601] = 1000.0f;
    expected[1][602] = -1000.0f;
    EXPECT_EQ(chain.process(input), expected);
}

TEST_F(DataInject, AnUnusableFileGivesSilenceUntilItIsSwitchedOff) {
    writeWave(folder / "mono.wav", {content[0]}, 48000, 16);
    writeWave(folder / "slow.wav", content, 44100, 16);
    folder.write("text.wav", "no wave file");
    for (const char* name : {"mono.wav", "slow.wav", "text.wav", "missing.wav"}) {
        SCOPED_TRACE(name);
        Chain chain({EFXMOD_DATA_INJECT}, stereo(48000), playing(name));
        chain.process(noiseAudio(2, 48000));  // what nobody pulled must not come out later
        chain.set(PKEY_QV_DataInject_1, false);
        chain.settle();
        EXPECT_EQ(chain.processAligned(input), input);
        chain.set(PKEY_QV_DataInject_1, true);
        EXPECT_EQ(peak(tail(interleave(chain.process(input)), 2400)), 0);
    }
}

}  // namespace
}  // namespace qvapo::test
