// qvapo-host as a user meets it: the real program, on real files.

#include <gmock/gmock.h>
#include <sys/wait.h>

#include "Module/WaveFile/WaveFile.h"
#include "Support/Chain/Chain.h"
#include "Support/Echo.h"
#include "Support/LevelChange.h"
#include "Support/Speech.h"
#include "Support/TempFolder.h"

namespace qvapo::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// The two differ in the case of the GUID's letters, so the tests that use both also show that
// either spelling names the same key.
const std::string kSwapOn = "{7F06293B-0BF6-4F46-8B63-072E15C6375E},0=bool:true";
const std::string kSwapOff = "{7f06293b-0bf6-4f46-8b63-072e15c6375e},0=bool:false";

// Each test gets a folder of its own with a stereo in.wav. It runs the program there through the
// shell and then examines the files, including stdout and stderr, which every run overwrites.
class Host : public testing::Test {
protected:
    Host() { writeWave("in.wav", input); }

    /// Runs the host in the test's folder and returns its exit status.
    int host(const std::string& arguments) {
        // The program starts after the cd, so file names in the arguments are relative to the
        // test's folder. The arguments are not quoted here: a test that passes spaces or brackets
        // has to quote them itself.
        const std::string command =
            "cd '" + folder.path().string() + "' && '" QVAPO_HOST "' " + arguments + " >stdout 2>stderr";
        const int status = std::system(command.c_str());
        // A program that a signal ended yields -1, so that a crash cannot pass for the exit status
        // 1 of a reported error.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    /// The output of a run that must succeed.
    Audio run(const std::string& options) {
        // A failed run is recorded with the program's error text, but does not stop here: readWave
        // then throws if there is no output to read.
        EXPECT_EQ(host("run in.wav out.wav " + options), 0) << folder.read("stderr");
        return readWave("out.wav");
    }

    // Returns void because the ASSERT macros need it. The audio must have at least one channel,
    // and all channels must be as long as the first, whose size is the frame count.
    void writeWave(std::string_view name, const Audio& audio, uint32_t rate = 48000, uint32_t bits = 32,
                   uint32_t sampleFormat = kWaveFloat) {
        std::vector<const float*> planes;
        for (const Signal& channel : audio)
            planes.push_back(channel.data());
        WaveFile wave;
        ASSERT_EQ(WaveFileOpenWrite(folder / name, wave, rate, audio.size(), bits, sampleFormat, 0),
                  WaveError::None);
        ASSERT_EQ(WaveFileWrite(wave, planes, audio[0].size()), WaveError::None);
        ASSERT_EQ(WaveFileFinishWrite(wave), WaveError::None);
    }

    Audio readWave(std::string_view name) {
        WaveFile wave;
        // Throws where writeWave asserts, because a function that returns a value cannot use
        // ASSERT.
        if (WaveFileOpenRead(folder / name, wave) != WaveError::None)
            throw std::runtime_error("cannot read " + std::string(name));
        // Kept in the fixture, so that a test can check the format of the file it read last.
        formatRead = wave.format;
        uint32_t frames = wave.frameCount();
        Audio audio(wave.format.channels, Signal(frames));
        std::vector<float*> planes;
        for (Signal& channel : audio)
            planes.push_back(channel.data());
        WaveFileRead(wave, planes, frames);
        return audio;
    }

    // The folder and the input are initialised before the constructor's body, which writes the one
    // into the other.
    TempFolder folder;
    const Audio input = noiseAudio(2, 10000, 0.25);
    WaveFormat formatRead;
};

TEST_F(Host, TurnsPcmIntoFloatOfTheSameRateAndLengthAndReports) {
    writeWave("in.wav", input, 44100, 16, kWavePcm);
    // Read back because 16 bits round the noise: the output has to match the rounded samples, not
    // the original floats.
    const Audio pcm = readWave("in.wav");

    // The channels are swapped and 128 samples late, and 128 / 44100 s is the 2.90 ms that the
    // report must state. Without --frames a call has 441 frames, or 10 ms.
    EXPECT_EQ(run("--modules 1 --set " + kSwapOn), (Audio{delayed(pcm[1], 128), delayed(pcm[0], 128)}));
    EXPECT_EQ(formatRead.sampleFormat, kWaveFloat);
    EXPECT_EQ(formatRead.sampleRate, 44100u);
    for (const char* text : {"1 EFXNODE_SWAP", "44100 Hz, 2 channels, mask 0x3", "Latency: 2.90 ms",
                             "x real time", "441 frames"})
        EXPECT_THAT(folder.read("stdout"), HasSubstr(text));
}

TEST_F(Host, SetOverridesTheSettingsFile) {
    // The file starts with a UTF-8 byte order mark and has CRLF line ends, an empty line,
    // indentation, a comment after a value, spaces around the equals sign and a space within a
    // value. The swap must still be read.
    folder.write("s", "\xEF\xBB\xBF# a comment\r\n\r\n  " + kSwapOn +
                          "  # and another\r\nPKEY_QV_SharedTuning = str: a b");
    EXPECT_EQ(run("--modules 1 --frames 256 --settings s"), (Audio{input[1], input[0]}));
    // The --set comes before --settings here and still wins, so the order of the arguments does
    // not decide.
    EXPECT_EQ(run("--modules 1 --frames 256 --set " + kSwapOff + " --settings s"), input);
}

TEST_F(Host, SendsEndpointKeysToTheEndpointsStore) {
    const Audio output = run("--modules 1 --frames 256 --set PKEY_QV_SecondTimeMs=ui4:0x64");
    // 0x64 is 100 ms, or 4800 samples at 48 kHz. The output is silent for that long and then
    // continues with the remaining 5200 of the 10000 samples, not with the start of the input.
    EXPECT_EQ(output[0], joined(Signal(4800), tail(input[0], 5200)));
}

TEST_F(Host, ChangesSettingsAtTheirTimes) {
    // 0.05 s and 0.1 s fall into calls 9 and 18. They are announced before the next, and act on the one
    // after.
    const Audio output = run("--modules 1 --frames 256 --at 0.1:" + kSwapOff + " --at 0.05:" + kSwapOn);
    Signal expected = input[0];
    // Swapped from call 11 up to, but not including, call 20: samples 2816 to 5119. The later
    // change is given first on the command line, so the host must order them by time.
    std::copy(&input[1][11 * 256], &input[1][20 * 256], &expected[11 * 256]);
    EXPECT_EQ(output[0], expected);
}

TEST_F(Host, RelocksAtItsTime) {
    // A lock makes the pending values live at once: the change announced before call 10 acts on it, a
    // call sooner than without the relock, and the audio runs on without a gap.
    const Audio output = run("--modules 1 --frames 256 --at 0.05:" + kSwapOn + " --at 0.05:relock");
    Signal expected = input[0];
    // Call 10 starts at sample 2560. From there to the end, channel 0 carries what went into
    // channel 1.
    std::copy(input[1].begin() + 10 * 256, input[1].end(), expected.begin() + 10 * 256);
    EXPECT_EQ(output[0], expected);
}

TEST_F(Host, TakesTheChainOfTheDeviceItIsGiven) {
    // Pairs the options of the program with the same choice for the fixture. No modules are named
    // on either side, so both have to arrive at the device's own list.
    const std::pair<const char*, ChainOptions> cases[] = {
        {"", {}},
        {"--kind sfx --endpoint microphone", {.kind = ContainerKind::SFX, .endpoint = kMicrophoneEndpoint}},
        {"--kind gfx --endpoint headphones --hardware 1",
         {.kind = ContainerKind::GFX, .endpoint = {.formFactor = Headphones, .hardware = 1}}},
        {"--config 77", {.endpoint = {.config = 77}}},
    };
    for (const auto& [options, chainOptions] : cases) {
        run(options);
        std::istringstream report(folder.read("stdout"));
        std::string word;
        // Skips the word that precedes the list. The loop then takes the number at the start of
        // each line and drops the rest, until a line does not start with a number.
        report >> word;
        std::vector<ModuleId> printed;
        for (ModuleId id = 0; report >> id && std::getline(report, word);)
            printed.push_back(id);
        EXPECT_EQ(printed, Chain({}, stereo(48000), {}, chainOptions).modules()) << options;
    }
}

TEST_F(Host, MayWriteOverItsInput) {
    ASSERT_EQ(host("run in.wav in.wav --modules 1 --frames 256 --set " + kSwapOn), 0);
    // An exact swap shows that writing did not overwrite samples that were still to be read.
    EXPECT_EQ(readWave("in.wav"), (Audio{input[1], input[0]}));
}

TEST_F(Host, TheExampleSettingsChangeTheSound) {
    // The reference is a run without options rather than the input, so that the default chain's
    // own effect does not count as a change.
    const Audio plain = run("");
    const Audio output = run("--settings '" QVAPO_EXAMPLES "/music.settings'");
    EXPECT_TRUE(allFinite(interleave(output)));
    EXPECT_GT(maxDifference(output[0], plain[0]), 0.01);
}

TEST_F(Host, NamesEachErrorInOneLineAndLeavesTheOutputAlone) {
    const std::string wave = folder.read("in.wav");
    // The header still promises the full length, so the samples end 1000 bytes early.
    folder.write("cut.wav", wave.substr(0, wave.size() - 1000));
    // Offsets in a RIFF file whose extensible format chunk comes first: 12 bytes of RIFF header, 8
    // of chunk header and 14 of fields lead to the bits per sample at 34; the valid bits follow
    // the extension's size at 38. Both are little-endian, so setting the low byte to 64 turns
    // 32-bit floats into 64-bit ones.
    constexpr size_t kBitsPosition = 34, kValidBitsPosition = 38;
    std::string doubles = wave;
    doubles[kBitsPosition] = doubles[kValidBitsPosition] = 64;
    folder.write("doubles.wav", doubles);
    folder.write("text.wav", "These are words, and many of them, but they are not a wave file.");
    folder.write("bad.settings", "# fine\nPKEY_QV_DirectMode=bool:yes\n");
    // Stands for an earlier output, which must survive each of the failing runs below.
    folder.write("out.wav", "precious");
    writeWave("five.wav", noiseAudio(5, 100));

    const std::string usual = "run in.wav out.wav ";
    // Arguments and a part of the message they must produce. Some sit just beyond a limit, such as
    // 2147483648, one more than an i4 holds. Two runs name the same file as input and output, so a
    // failure there must spare the input.
    const std::pair<std::string, const char*> cases[] = {
        {"", "usage"},
        {"run in.wav", "OUT.wav"},
        {"run missing.wav out.wav", "missing.wav: No such file"},
        {"run text.wav out.wav", "text.wav: it is not a wave file"},
        {"run doubles.wav out.wav", "doubles.wav: its format is not PCM or 32-bit float"},
        {"run cut.wav out.wav", "cut.wav: it is shorter"},
        {"run cut.wav cut.wav", "cut.wav: it is shorter"},
        {"run in.wav nowhere/out.wav", "nowhere/out.wav: No such file"},
        {"run five.wav out.wav --modules 1", "refuses the format: 48000 Hz, 5 channels"},
        {"run in.wav in.wav --modules 1 --out-channels 6", "6 channels, mask 0x3F out"},
        {usual + "--kind xfx", "'xfx' is not one of lfx|"},
        {usual + "--frames 0", "--frames"},
        {usual + "--hardware 125", "--hardware"},
        {usual + "--modules 1,x", "--modules"},
        {usual + "--set PKEY_QV_Nothing=bool:true", "unknown key 'PKEY_QV_Nothing'"},
        {usual + "--set {7F06293B},0=bool:true", "not a valid GUID"},
        {usual + "--set PKEY_QV_Tavon_2=bool:true", "add a property id"},
        {usual + "--set PKEY_QV_DirectMode=true", "KEY=TYPE:VALUE"},
        {usual + "--set PKEY_QV_DirectMode=i4:1", "takes bool, not i4"},
        {usual + "--set PKEY_QV_Tavon_2,3=int:1", "unknown type 'int'"},
        {usual + "--set PKEY_QV_Tavon_2,3=i4:2147483648", "not a valid i4"},
        {usual + "--set PKEY_QV_Tavon_2,3=ui4:-1", "'-1' is not a valid ui4"},
        {usual + "--set 'PKEY_QV_Tavon_2,3=r4[]:1.5,2dB'", "'2dB' is not a valid r4"},
        {usual + "--at " + kSwapOn, "SECONDS:KEY"},
        {usual + "--settings missing", "cannot read the settings file missing"},
        {usual + "--settings bad.settings", "bad.settings:2: 'yes' is not a valid bool"},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(host(arguments), 1);
        const std::string error = folder.read("stderr");
        EXPECT_THAT(error, HasSubstr(message));
        // Exactly one line break: one line of error, with no usage text or second message after
        // it.
        EXPECT_EQ(std::ranges::count(error, '\n'), 1);
    }
    EXPECT_EQ(folder.read("out.wav"), "precious");
    EXPECT_TRUE(folder.read("in.wav") == wave);
    // Still 1000 bytes short, so the failed run onto itself neither emptied nor completed the
    // file.
    EXPECT_EQ(folder.read("cut.wav").size(), wave.size() - 1000);
    // No file with "partial" in its name may be left behind by a failed run.
    for (const auto& file : std::filesystem::directory_iterator(folder.path()))
        EXPECT_THAT(file.path().string(), Not(HasSubstr("partial")));
}

/// A call: the far end talks through a loudspeaker in a room, and the near end joins in.
class HostLoopback : public Host, public testing::WithParamInterface<uint32_t> {
protected:
    // In seconds. The far end is alone until 8 s; measuring the echo only from 4 s leaves the
    // canceller time to adapt.
    static constexpr double kSeconds = 12, kNearEndFrom = 8;

    // The base class has already made the folder, and the members below are initialised before
    // this body runs.
    HostLoopback() { writeWave("ref.wav", {farEnd}, rate); }

    // Replaces in.wav with one microphone channel and processes it in calls of 20 ms: 320 frames
    // at 16 kHz, 960 at 48 kHz. Options given by the caller replace the default that switches the
    // canceller on.
    Signal cancel(const Signal& microphone, const std::string& options = "--set PKEY_QV_AEC_1=bool:true") {
        writeWave("in.wav", {microphone}, rate);
        return run("--endpoint microphone --modules 40 --loopback ref.wav --frames " +
                   std::to_string(rate / 50) + " " + options)[0];
    }

    // Must stay ahead of the two signals, whose initialisers use it.
    const uint32_t rate = GetParam();
    const Signal farEnd = speech(Voice::Male, rate, kSeconds* rate, 0.1);
    const Signal nearEnd = speech(Voice::Female, rate, kSeconds* rate);
};

TEST_P(HostLoopback, RemovesTheEchoOfSpeechAndKeepsASecondTalker) {
    const Signal echo = roomEcho(farEnd, rate), talker = delayed(nearEnd, kNearEndFrom * rate);
    const Signal output = cancel(mixed(echo, talker));
    EXPECT_LT(levelChangeDb(output, echo, 4, kNearEndFrom, rate), -35);
    // Measured against the talker alone, although the echo is still in the microphone: the voice
    // must neither vanish with the echo nor be joined by much of it.
    EXPECT_NEAR(levelChangeDb(output, talker, kNearEndFrom, kSeconds, rate), 0, rate == 16000 ? 7 : 5);
}

TEST_P(HostLoopback, DoesNotCancelAnUnrelatedVoice) {
    const Signal microphone = slice(nearEnd, 0, 6 * rate);
    // The loopback plays the far end, but the microphone holds none of it, so there is nothing to
    // remove and the level must stay within 3 dB.
    EXPECT_NEAR(levelChangeDb(cancel(microphone), microphone, 0, 6, rate), 0, 3);
}

TEST_P(HostLoopback, RepeatsItselfEvenWhenSwitchedOnMidway) {
    const Signal echo = roomEcho(slice(farEnd, 0, 2 * rate), rate);
    // Replaces the default options, so the canceller is off for the first 0.2 s and starts in the
    // middle of the stream.
    const std::string later = "--at 0.2:PKEY_QV_AEC_1=bool:true";
    const Signal first = cancel(echo, later);
    // Shows that the canceller did come on; without this, two runs that left the echo untouched
    // would also be equal.
    EXPECT_LT(levelChangeDb(first, echo, 1.5, 2, rate), -6);
    EXPECT_EQ(maxDifference(cancel(echo, later), first), 0);
}

TEST_P(HostLoopback, InABareRoomTheVoiceSectionRemovesFarMoreThanTheCancellerAtTheFullRate) {
    // The tail holds as much energy as the direct sound and outlasts the canceller's filter, which spans
    // half a frame: 32 ms at 16 kHz, but 10.7 ms at 48 kHz.
    const Signal echo = roomEcho(farEnd, rate, 1.0);
    const double alone = levelChangeDb(cancel(echo), echo, 4, kSeconds, rate);
    EXPECT_LT(alone, rate == 16000 ? -45 : -15);

    writeWave("in.wav", {echo}, rate);
    // No modules are named, so the whole chain of an SFX on a microphone runs, here in calls of 10
    // ms, on the same echo as the canceller alone.
    const Signal section = run("--kind sfx --endpoint microphone --loopback ref.wav --frames " +
                               std::to_string(rate / 100) + " --set PKEY_QV_AEC_1=bool:true")[0];
    const double converted = levelChangeDb(section, echo, 4, kSeconds, rate);
    EXPECT_LT(converted, -45);
    // At 16 kHz the canceller alone already gets below -45 dB, so a lead of 20 dB is asked for
    // only at 48 kHz.
    if (rate == 48000) {
        EXPECT_LT(converted, alone - 20);
    }
}

// Runs each loopback test at both rates and ends its name with the rate.
INSTANTIATE_TEST_SUITE_P(Rates, HostLoopback, testing::Values(16000u, 48000u),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace qvapo::test
