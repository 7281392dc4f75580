#include "Effects/Utility/DataDumpEfxMod.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "Module/Diagnostics.h"
#include "Support/Chain/Chain.h"
#include "Support/SourceModule.h"
#include "Support/WaveFiles.h"
#include "Support/WorkingFolder.h"

namespace qvapo::test {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::EndsWith;
using testing::IsEmpty;

uint32_t numberAt(const std::string& bytes, size_t position) {
    return WaveReadLE32(
        std::span<const uint8_t, 4>(reinterpret_cast<const uint8_t*>(&bytes.at(position)), 4));
}

class DataDump : public testing::Test {
protected:
    void SetUp() override {
        setenv("ProgramData", appData.path().c_str(), 1);
        folder = diagnosticsFolder().value();
    }
    void TearDown() override { unsetenv("ProgramData"); }

    void mark(const std::string& name, const char* text = "") const { std::ofstream(folder / name) << text; }
    std::string bytesOf(const std::string& name) const { return appData.read("Zentari/DumpData/" + name); }

    std::vector<std::string> dumps() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().has_extension())
                names.push_back(entry.path().filename());
        }
        std::ranges::sort(names);
        return names;
    }

    /// An initialised module of template 61, numbered apart from those of other tests.
    ComPtr<IAPOEfxMod> module() {
        const auto dump = makeCom<CDataDumpEfxMod>(numbering);
        dump->SetChainTemplateId(61);
        EXPECT_EQ(dump->Initialize(nullptr), S_OK);
        return dump;
    }

    void leaveFile(const std::string& name, uintmax_t bytes, time_t ageSeconds) const {
        mark(name);
        fs::resize_file(folder / name, bytes);
        const timespec times[] = {{time(nullptr) - ageSeconds, 0}, {0, UTIME_OMIT}};
        ASSERT_EQ(utimensat(AT_FDCWD, (folder / name).c_str(), times, 0), 0);
    }

    /// Dump_61_a.bin and on, each older than the one before.
    void leaveOldDumps(int count) const {
        for (int i = 0; i < count; ++i)
            leaveFile("Dump_61_" + std::string(1, 'a' + i) + ".bin", 2 << 20, 400 + i);
    }

    TempFolder appData;
    fs::path folder;
    DumpNumbering numbering;
    const Audio input = noiseAudio(2, 4800);
};

TEST_F(DataDump, WritesWhatPassesOnlyIfAMarkerAsks) {
    EXPECT_EQ(Chain({EFXMOD_DATA_DUMP}, stereo(48000)).process(input), input);
    EXPECT_TRUE(fs::is_empty(folder));
    mark("NoDump");
    Chain({EFXMOD_DATA_DUMP}, stereo(48000)).process(input);
    EXPECT_THAT(dumps(), IsEmpty());

    mark("Dump");
    mark("MaxDumpSize", "0");
    EXPECT_EQ(Chain({EFXMOD_DATA_DUMP}, stereo(48000)).process(input), input);
    ASSERT_THAT(dumps(), ElementsAre(EndsWith("[2Ch][0x3][48000Hz].bin")));
    const std::string bytes = bytesOf(dumps()[0]);
    EXPECT_EQ(bytes.size(), 38468u);
    EXPECT_EQ(numberAt(bytes, 4), 38460u);
    EXPECT_EQ(numberAt(bytes, 64), 38400u);
    EXPECT_EQ(readWave(folder / dumps()[0]), input);
}

TEST_F(DataDump, StopsWithTheBlockThatPassesTheSizeLimit) {
    mark("Dump");
    mark("MaxDumpSize", "10000");
    EXPECT_EQ(Chain({EFXMOD_DATA_DUMP}, stereo(48000)).process(input), input);
    EXPECT_EQ(numberAt(bytesOf(dumps().at(0)), 64), 11520u);
}

TEST_F(DataDump, NumbersModulesAndRuns) {
    mark("Dump");
    const auto lock = [](const ComPtr<IAPOEfxMod>& dump, const EfxFormat& format) {
        const LockedModule locked(dump, nullptr, format, format, 480);
    };
    const auto first = module(), second = module();
    lock(first, {});
    lock(second, {});
    const auto next = module();
    lock(next, {48000, 1, kMaskMono});
    lock(next, {48000, 2, kMask5Point1, true, 16, true});
    EXPECT_THAT(
        dumps(),
        ElementsAre("Dump_61_0_Mod0[2Ch][0x3][44100Hz].bin", "Dump_61_0_Mod1[2Ch][0x3][44100Hz].bin",
                    "Dump_61_1_Mod0[1Ch][0x4][48000Hz].bin", "Dump_61_2_Mod0[2Ch][0x3f][48000Hz].raw"));
}

TEST_F(DataDump, FinishesItsFileWhenDestroyedWhileRunning) {
    mark("Dump");
    {
        const auto dump = module();
        dump->SetSourceModule(makeCom<SourceModule>(input).get());
        dump->SetState(ModuleState::Running);
        WorkBuffer buffer({}, {.frames = 4800});
        EXPECT_EQ(dump->Process(4800, buffer.descriptor()), S_OK);
        dump->Uninitialize();
        EXPECT_EQ(dump->Process(4800, buffer.descriptor()), E_FAIL);
    }
    EXPECT_EQ(readWave(folder / dumps().at(0)), input);
}

TEST_F(DataDump, AFullOrUnwritableDiskDoesNotStopTheAudio) {
    mark("Dump");
    fs::create_symlink("/dev/full", folder / "Dump_61_0_Mod0[2Ch][0x3][44100Hz].bin");
    fs::create_directory(folder / "Dump_61_1_Mod0[2Ch][0x3][44100Hz].bin");
    for (int run = 0; run < 2; ++run) {
        const LockedModule dump(module(), makeCom<SourceModule>(input), {}, {}, 2400);
        WorkBuffer buffer({}, {.frames = 2400});
        EXPECT_EQ(dump->Process(2400, buffer.descriptor()), S_OK);
        EXPECT_EQ(dump->Process(2400, buffer.descriptor()), S_OK);
        EXPECT_EQ(tail(buffer.samples(), 2400), tail(input[1], 2400));
    }
    EXPECT_EQ(dumps().size(), 2u);
}

TEST_F(DataDump, KeepsTheEightNewestOfItsOwnOldDumps) {
    const char* const others[] = {"Dump_610_a.bin", "Dump_6_a.bin", "Dump_61_a.raw", "Notes_61_a.bin"};
    for (const char* name : others)
        leaveFile(name, 0, 9000);
    leaveFile("Dump_61_young.bin", 0, 200);
    fs::create_directory(folder / "Dump_61_folder.bin");
    const size_t untouchable = dumps().size();

    leaveOldDumps(7);
    leaveFile("Dump_61_small.bin", (2 << 20) - 1, 350);
    module();
    EXPECT_EQ(dumps().size(), untouchable + 8);

    leaveOldDumps(12);
    leaveFile("Dump_61_large.bin", (500 << 20) + 1, -1000);
    mark("NoDumpClean");
    module();
    EXPECT_EQ(dumps().size(), untouchable + 14);

    mark("DumpClean");
    module();
    EXPECT_EQ(dumps().size(), untouchable + 8);
    for (const char letter : std::string("abcdefgh"))
        EXPECT_TRUE(fs::exists(folder / ("Dump_61_" + std::string(1, letter) + ".bin"))) << letter;
}

TEST(DumpFileWriter, InterleavesSamplesOfAnyWidthAndFallsBackToADrive) {
    const WorkingFolder here;
    EXPECT_FALSE(OpenRawDumpWriter("x", 48000, 16, 2, 0, std::nullopt));
    EXPECT_TRUE(fs::is_empty(here.path()));

    fs::create_directory("E:\\DumpData");
    const auto writer = OpenRawDumpWriter("x", 48000, 16, 2, 0, std::nullopt);
    ASSERT_TRUE(writer);
    writer->WriteInterleaved("aabbccdd", 2);
    writer->SetInterleaved(false);
    writer->WriteInterleaved("aabbccdd", 2);
    writer->WritePlanar(std::array<const float*, 1>{}, 2);
    writer->Close();
    EXPECT_EQ(here.read("E:\\DumpData/x.ac3"), "aabbccddaaccbbdd");
}

}  // namespace
}  // namespace qvapo::test
