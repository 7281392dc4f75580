#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "DSP/LumoDSP/EqDynamics/BandSplit.h"
#include "Module/WaveFile/WaveFile.h"

namespace qvapo {

class EfxModTest;

/// The layouts of the two files, the output's rate if kRunSetsOutputRate asks for it, the frames of a block
/// of the chain, and the upper bands (0, 1 or 3) that are split off before the chain and put back after it.
using LumoTestRunFormat = core_config;

/// The flags of a run. Their low bits are the verbosity: 1 names the files, 2 also each parameter change,
/// 3 also every hundredth block.
inline constexpr uint32_t kRunVerbosityMask = 0xF;
inline constexpr uint32_t kRunOutOfPlace = 1 << 4;  ///< the chain's output does not replace its input
inline constexpr uint32_t kRunSetsOutputRate = 1 << 7;

/// The workspace of a test: takes a wave file through its chain, and has results compared.
class LumoTest {
public:
    static constexpr size_t kBankChannels = 16;
    static constexpr size_t kBankFrames = 4096;

    /// Processes at most `blockCount` blocks. A parameter path of less than two characters is none.
    ///
    /// Besides the errors of the wave files: Open for the parameter file, Read if a channel has no buffer,
    /// WrongType for more than 16 channels, OutOfMemory for a block that the banks cannot hold, and
    /// InvalidParameter for a run format that does not suit the locked chain, or a block that failed.
    WaveError ProcessWaveFile(const std::string& inputPath, const std::string& outputPath,
                              const std::string& parameterPath, EfxModTest& test,
                              const LumoTestRunFormat& format, uint32_t blockCount, uint32_t flags);

    /// Runs a compare program with those of the arguments that are not empty. True if it succeeds and its
    /// first line says "are equal". Its output passes through a file in the current folder.
    bool CompareOutputFiles(const std::string& program, const std::string& first, const std::string& second,
                            const std::string& third);

    /// What the last compare said from the word "difference" on; empty if it did not say that.
    const std::string& compareResult() const { return compareResult_; }

    /// Reads each channel into the buffer of its speaker, and clears the other speakers' buffers. A file
    /// without a mask fills the first of `channelCount` buffers in order.
    static WaveError ReadBlock(WaveFile& reader, std::span<float* const, kBankChannels> buffers,
                               uint32_t channelCount, uint32_t& frames);
    static WaveError WriteBlock(WaveFile& writer, std::span<float* const, kBankChannels> buffers,
                                uint32_t frames);

private:
    class Run;
    using Bank = std::array<std::array<float, kBankFrames>, kBankChannels>;

    alignas(16) Bank inputBank_{};
    alignas(16) Bank outputBank_{};
    std::array<float, kBankFrames> bandWork_{};
    std::string compareResult_;
};

/// The rate that a name has before an extension of four characters: "a_48k.wav", "a44100.wav",
/// "a192000.wav". 0 if it has none.
uint32_t RateFromFileName(std::string_view name);

}  // namespace qvapo
