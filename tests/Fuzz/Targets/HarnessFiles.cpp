// Wave files and the harness's parameter files.

#include "Container/Chain/EffectFactory.h"
#include "Effects/Utility/TestHarness/EfxModTest.h"
#include "Fuzz/Targets/Targets.h"
#include "Module/Keys/VoiceEffectsKeys.h"
#include "Support/Meters.h"
#include "Support/TempFolder.h"
#include "Support/WaveFiles.h"

namespace qvapo::test {
namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kBlockFrames = 128;
constexpr uint32_t kBlocks = 8;

// Made on first use and shared by both targets, so each input reuses the same file names and its
// results must be read before the next run.
const TempFolder& folder() {
    static const TempFolder instance;
    return instance;
}

/// Takes a wave file through a stereo vocal suppressor, whose parameters have the numbers of their keys.
WaveError runHarness(const std::string& wavePath, const std::string& parameterPath) {
    std::vector<TestParameter> parameters;
    // Numbers 0 to 7 serve both as the parameter's id and as the key's property id; the first is a
    // switch, the others are floats.
    for (uint32_t id = 0; id < 8; ++id)
        parameters.push_back({id, PKEY_QV_VocalSuppressor.at<float>(id), id == 0 ? VT_BOOL : VT_R4});
    const EfxFormat format{kRate, 2, kMaskStereo};
    const LumoTestRunFormat run{.blockFrames = kBlockFrames};

    TDEfxModTest test;
    test.CreatePropertyManager();
    test.LoadParameterTable(parameters);
    test.setModule(CreateEffectModule(EFXNODE_ORIM_VOCAL_SUPPRESSOR, nullptr));
    test.BuildChain();
    test.SetFormats(format, format, run);
    require(SUCCEEDED(test.LockChain()), "the harness locks");
    const WaveError status = test.workspace().ProcessWaveFile(wavePath, folder() / "out.wav", parameterPath,
                                                              test, run, kBlocks, 0);
    test.UnlockChain();
    return status;
}

/// Each buffer is an allocation of its own, so that a sanitizer sees an overrun.
Audio readBlock(WaveFile& wave) {
    // The header decides the channel count, so the allocation is capped: a file that claims 100
    // channels still gets 17 buffers.
    Audio block(std::min<size_t>(wave.format.channels, 17), Signal(kBlockFrames));
    std::vector<float*> buffers;
    for (Signal& channel : block)
        buffers.push_back(channel.data());
    // Goes in as the number wanted and comes back as the number read, which may be smaller near
    // the end of the file.
    uint32_t frames = kBlockFrames;
    WaveFileRead(wave, buffers, frames);
    require(frames <= kBlockFrames, "no more is read than was asked for");
    return block;
}

}  // namespace

void fuzzWaveFile(std::string_view input) {
    const std::filesystem::path path = folder().write("in.wav", input);
    WaveFile wave;
    // Refusing the file is a valid outcome; only what opens is exercised further.
    if (WaveFileOpenRead(path, wave) != WaveError::None)
        return;

    const Audio first = readBlock(wave);
    readBlock(wave);
    // The last frame, one past the end, and the largest number. In a file without frames the first
    // of these wraps round to UINT32_MAX.
    for (const uint32_t frame : {wave.frameCount() - 1, wave.frameCount() + 1, UINT32_MAX}) {
        WaveFileSeekFrame(wave, frame);
        readBlock(wave);
    }
    // Float files are left out: their samples may exceed 1, and a NaN would not equal itself in
    // the comparison below.
    if (wave.format.sampleFormat == kWavePcm) {
        require(peak(interleave(first)) <= 1, "PCM stays within full scale");
        WaveFileSeekFrame(wave, 0);
        require(readBlock(wave) == first, "the start reads the same again");
    }
    // The status is ignored, since the harness may refuse the file.
    runHarness(path, "");
}

void fuzzParameterFile(std::string_view input) {
    // Written once per process. It holds 8 * 128 = 1024 frames, as many as the run's blocks take.
    static const std::filesystem::path noisePath = [] {
        writeWave(folder() / "noise.wav", noiseAudio(2, kBlocks * kBlockFrames, 0.25), kRate);
        return folder() / "noise.wav";
    }();
    require(runHarness(noisePath, folder().write("changes.txt", input)) == WaveError::None,
            "no parameter file ends a run");
    require(allFinite(interleave(readWave(folder() / "out.wav"))), "the output is finite");
}

}  // namespace qvapo::test
