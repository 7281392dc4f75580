/*
 * Takes a wave file block by block through a test's locked chain into another file, has a compare
 * program judge results, and finds a sample rate in a file name. ProcessWaveFile() makes a Run on
 * the workspace's banks and calls its open, process and finish in that order. A block passes
 * through due parameter changes, reading, an optional band split, the chain, an optional band
 * combine and writing. The samples stay in the banks meanwhile, and three band records point into
 * them for the split, the chain and the combine. The chain must already be locked with the block
 * length of the run format.
 */
#include "Effects/Utility/TestHarness/LumoTest.h"

#include <algorithm>
#include <charconv>

#include "DSP/Primitives/FpuMode.h"
#include "Effects/Utility/TestHarness/ChannelMap.h"
#include "Effects/Utility/TestHarness/EfxModTest.h"
#include "Effects/Utility/TestHarness/ParameterFile.h"
#include "Platform/Process.h"

namespace qvapo {
namespace {

using Buffers = std::span<float* const, LumoTest::kBankChannels>;

std::filesystem::path pathOf(const std::string& name) { return toPath(widen(name)); }

/// The buffers of a file's channels, in the file's order; nothing unless each has one of its own.
std::optional<std::vector<float*>> inFileOrder(const WaveFormat& format, Buffers buffers,
                                               size_t channelCount) {
    std::vector<float*> ordered;
    // Without a mask the buffers are taken from the front, and the loop below finds no bits to
    // add.
    if (format.channelMask == 0)
        ordered.assign(buffers.begin(), buffers.begin() + std::min(channelCount, buffers.size()));
    for (size_t bit = 0; bit < LumoTest::kBankChannels; ++bit) {
        if (!(format.channelMask & speakerBit(bit)))
            continue;
        const std::optional<size_t> index = channelBufferOf(bit);
        // Back centre and side left both map to buffer 6, so a file that has both is refused here
        // rather than having one channel overwrite the other.
        if (!index || std::ranges::count(ordered, buffers[*index]) != 0)
            return std::nullopt;
        ordered.push_back(buffers[*index]);
    }
    // A mask may name fewer speakers than the file has channels; the surplus channels would have
    // no buffer, so the whole file is refused.
    return ordered.size() >= format.channels ? std::optional(ordered) : std::nullopt;
}

/// 0 unless all are digits.
uint32_t numberOf(std::string_view digits) {
    uint32_t number = 0;
    const char* const end = digits.data() + digits.size();
    // Parsing stops at the first character that is no digit, and then falls short of the end.
    // Empty text and a number too large for 32 bits leave the 0 in place.
    return std::from_chars(digits.data(), end, number).ptr == end ? number : 0;
}

std::string_view lastOf(std::string_view text, size_t count) {
    // The limit keeps the start from wrapping below zero when the text is shorter than the count.
    return text.substr(text.size() - std::min(count, text.size()));
}

}  // namespace

/// One pass of a file through a chain.
class LumoTest::Run {
public:
    Run(LumoTest& workspace, EfxModTest& test, const LumoTestRunFormat& format, uint32_t flags)
        : workspace_(workspace), test_(test), format_(format), flags_(flags) {}

    WaveError open(const std::string& inputPath, const std::string& outputPath,
                   const std::string& parameterPath) {
        // The input comes first because the output takes its sample format, and by default its
        // rate, from it. Each later step runs only if those before it succeeded.
        WaveError status = openInput(inputPath);
        if (status == WaveError::None)
            status = openOutput(outputPath);
        if (status == WaveError::None && parameterPath.size() > 1 &&
            !parameters_.open(pathOf(parameterPath))) {
            std::printf("ERROR: Failed to open input parameter file \"%s\".\n", parameterPath.c_str());
            status = WaveError::Open;
        }
        if (status == WaveError::None)
            status = prepareBlocks();
        if (status == WaveError::None && verbosity() >= 1)
            std::printf("Processing \"%s\" into \"%s\".\n", inputPath.c_str(), outputPath.c_str());
        return status;
    }

    WaveError process(uint32_t blockCount) {
        for (uint32_t block = 0; block < blockCount && !WaveFileAtEnd(reader_); ++block) {
            // Changes are made before the block is read and run, so a change due at block 5
            // already shapes the samples of block 5.
            changeParameters(block);
            showProgress(block);
            // This goes into the read as the number wanted and comes back as the number read. The
            // chain still runs a full block, but just the frames read are written, and a short
            // block ends the run.
            uint32_t frames = fileFrames();
            WaveError status = read(frames);
            if (status == WaveError::None)
                status = runChain();
            if (status == WaveError::None)
                status = WriteBlock(writer_, outputs_, frames);
            if (status != WaveError::None || frames < fileFrames())
                return status;
        }
        return WaveError::None;
    }

    WaveError finish(WaveError status) {
        if (verbosity() >= 3)
            std::printf("\rTest finished.\n");
        // An output that was opened is finished even after a failed run. The run's own error takes
        // precedence over one from closing.
        const WaveError closed = writer_.file ? WaveFileFinishWrite(writer_) : WaveError::None;
        return status != WaveError::None ? status : closed;
    }

private:
    using Pointers = std::array<float*, kBankChannels>;

    uint32_t verbosity() const { return flags_ & kRunVerbosityMask; }

    /// The frames of the files that make one block of the chain.
    uint32_t fileFrames() const { return format_.blockFrames * (format_.upperBands + 1); }

    WaveError openInput(const std::string& path) {
        if (const WaveError status = WaveFileOpenRead(pathOf(path), reader_); status != WaveError::None) {
            std::printf("ERROR: Failed to open input wave file \"%s\".\n", path.c_str());
            return status;
        }
        WaveFormat& file = reader_.format;
        if (file.channels > kBankChannels) {
            std::printf("ERROR: input wave file \"%s\" exceeds system configuration.\n", path.c_str());
            return WaveError::WrongType;
        }
        // A plain mono file names no speaker, and belongs wherever the layout has its one channel.
        if (file.channels == 1 && file.channelMask == 0 && LayoutChannelCount(format_.inLayout) == 1)
            file.channelMask = LayoutIdToChannelMask(format_.inLayout);

        const uint32_t slots = LayoutChannelSlots(format_.inLayout);
        // With a mask, channels can lie anywhere in the layout's span, so all of it counts as
        // used. Without one they fill from the front: a stereo file in a layout of 8 slots uses 2,
        // and read() silences the others.
        usedChannels_ = file.channelMask != 0 ? slots : std::min<uint32_t>(slots, file.channels);
        return WaveError::None;
    }

    WaveError openOutput(const std::string& path) {
        const WaveFormat& input = reader_.format;
        const uint32_t rate = flags_ & kRunSetsOutputRate ? format_.sampleRate : input.sampleRate;
        const WaveError status = WaveFileOpenWrite(
            pathOf(path), writer_, rate, LayoutChannelCount(format_.outLayout), input.bitsPerSample,
            input.sampleFormat, LayoutIdToChannelMask(format_.outLayout));
        if (status != WaveError::None)
            std::printf("ERROR: Failed to open output wave file \"%s\".\n", path.c_str());
        return status;
    }

    WaveError prepareBlocks() {
        const uint32_t upperBands = format_.upperBands;
        // All bands of a channel share one buffer. With 3 upper bands, blocks of 1024 frames need
        // 4096 and just fit, while 1025 need 4100 and are refused. The 64-bit product cannot wrap
        // for large values.
        if (format_.blockFrames * (uint64_t{upperBands} + 1) > kBankFrames)
            return WaveError::OutOfMemory;
        const bool bandsExist = upperBands <= 1 || upperBands == kUpperBands;
        // The modules were prepared for the locked frame count, so a run with another block
        // length, or an unlocked chain at 0, is turned away.
        if (!bandsExist || format_.blockFrames == 0 || format_.blockFrames != test_.lockedFrames())
            return WaveError::InvalidParameter;

        outputs_ = cleared(workspace_.outputBank_);
        // In place, both sets of pointers name the output bank, and the chain writes over what it
        // reads.
        inputs_ = flags_ & kRunOutOfPlace ? cleared(workspace_.inputBank_) : outputs_;
        // The split works within the inputs, the chain goes from inputs to outputs, and the
        // combine works within the outputs.
        splitRecord_ = recordOf(inputs_, inputs_);
        testRecord_ = recordOf(inputs_, outputs_);
        combineRecord_ = recordOf(outputs_, outputs_);
        if (upperBands != 0) {
            const ScopedFpuMode designMode;
            initBands();
        }
        return WaveError::None;
    }

    static Pointers cleared(Bank& bank) {
        Pointers pointers;
        std::ranges::transform(bank, pointers.begin(), [](auto& buffer) { return buffer.data(); });
        // The banks belong to the workspace and outlive a run, so what an earlier file left in
        // them has to go.
        FillChannels(pointers, kBankFrames, 0.0f);
        return pointers;
    }

    /// A channel's bands lie one after another in its buffer.
    band_table recordOf(const Pointers& in, const Pointers& out) const {
        band_table record;
        for (size_t c = 0; c < kBankChannels; ++c) {
            record.input(c) = in[c];
            record.output(c) = out[c];
        }
        // With blocks of 256 frames, the lowest band starts at sample 0 and the upper ones at 256,
        // 512 and 768.
        for (size_t band = 0; band < format_.upperBands; ++band) {
            record.inBand[band] = record.in;
            record.outBand[band] = record.out;
            advanceChannels(record.inBand[band], (band + 1) * format_.blockFrames);
            advanceChannels(record.outBand[band], (band + 1) * format_.blockFrames);
        }
        return record;
    }

    void initBands() {
        core_config config = format_;
        // The split and combine work on the full-rate block of the files, which is longer than the
        // chain's by a factor of the number of bands.
        config.blockFrames = fileFrames();
        const band_layout layout =
            format_.upperBands == kUpperBands ? BAND_LAYOUT_PHASES_SHORT : BAND_LAYOUT_HALVES;
        band_split_init(split_, config, workspace_.bandWork_.data(), layout);
        band_split_delay_init(delay_, config, layout);
        band_combine_init(combine_, config, workspace_.bandWork_.data(), layout);
    }

    void changeParameters(uint32_t block) {
        // Several changes can be due at one block, so this goes on until none is left.
        while (const std::optional<ParameterFile::Change> change = parameters_.nextDue(block)) {
            if (verbosity() >= 2) {
                std::printf("%sSetting parameter %d to %f at block %d.\n",
                            std::exchange(counterShown_, false) ? "\n" : "", change->id, change->value,
                            change->block);
            }
            test_.SetParameter(change->id, change->value);
        }
    }

    void showProgress(uint32_t block) {
        if (verbosity() >= 3 && block != 0 && block % 100 == 0) {
            std::printf("\rBlock %d", block);
            counterShown_ = true;
        }
    }

    /// Channels that only the output has start each block silent.
    WaveError read(uint32_t& frames) {
        const WaveError status = ReadBlock(reader_, inputs_, usedChannels_, frames);
        // The lone centre counts as 1 slot but lies in the front centre's buffer. Starting from
        // usedChannels_ would wipe the samples just read when the output layout is wider.
        const size_t firstUnused = format_.inLayout == DSP_LAYOUT_CENTRE ? kFrontCentre + 1 : usedChannels_;
        // The span covers the output's layout too. In place, its extra buffers still hold the
        // chain's previous output, which would otherwise be fed back in as input.
        const size_t slots =
            std::max(LayoutChannelSlots(format_.inLayout), LayoutChannelSlots(format_.outLayout));
        for (size_t c = firstUnused; c < slots; ++c)
            std::fill_n(inputs_[c], fileFrames(), 0.0f);
        return status;
    }

    /// The band split and combine, like the modules, compute in the mode that they would in a container.
    WaveError runChain() {
        if (format_.upperBands != 0) {
            const ScopedFpuMode asInAContainer;
            band_split_process(split_, splitRecord_);
            band_split_delay_process(delay_, splitRecord_);
        }
        // The chain sets its own floating-point mode inside ProcessBlock(), so the scopes here
        // enclose just the split and the combine.
        if (FAILED(test_.ProcessBlock(testRecord_)))
            return WaveError::InvalidParameter;
        if (format_.upperBands != 0) {
            const ScopedFpuMode asInAContainer;
            band_combine_process(combine_, combineRecord_);
        }
        return WaveError::None;
    }

    LumoTest& workspace_;
    EfxModTest& test_;
    const LumoTestRunFormat format_;
    const uint32_t flags_;

    WaveFile reader_;
    WaveFile writer_;
    ParameterFile parameters_;
    uint32_t usedChannels_ = 0;
    bool counterShown_ = false;  ///< the block counter has left its line open

    Pointers inputs_{};
    Pointers outputs_{};
    band_table splitRecord_;
    band_table testRecord_;
    band_table combineRecord_;
    band_split_state split_;
    band_split_delay_state delay_;
    band_combine_state combine_;
};

WaveError LumoTest::ProcessWaveFile(const std::string& inputPath, const std::string& outputPath,
                                    const std::string& parameterPath, EfxModTest& test,
                                    const LumoTestRunFormat& format, uint32_t blockCount, uint32_t flags) {
    Run run(*this, test, format, flags);
    WaveError status = run.open(inputPath, outputPath, parameterPath);
    if (status == WaveError::None)
        status = run.process(blockCount);
    // This also follows a failed open, since the output may exist by then.
    status = run.finish(status);
    WaveFilePrintError(status);
    return status;
}

WaveError LumoTest::ReadBlock(WaveFile& reader, Buffers buffers, uint32_t channelCount, uint32_t& frames) {
    const auto ordered = inFileOrder(reader.format, buffers, channelCount);
    if (!ordered)
        return WaveError::Read;
    // Clearing has to precede the read, while the frame count is still the number wanted. Unmasked
    // files skip it, and read() clears behind their channels.
    if (reader.format.channelMask != 0)
        FillChannels(buffers.first(kChannelPositions), frames, 0.0f);
    return WaveFileReadBounded(reader, *ordered, frames);  // the blocks enter the chain from here
}

WaveError LumoTest::WriteBlock(WaveFile& writer, Buffers buffers, uint32_t frames) {
    const auto ordered = inFileOrder(writer.format, buffers, writer.format.channels);
    return ordered ? WaveFileWrite(writer, std::span<float* const>(*ordered), frames) : WaveError::Read;
}

bool LumoTest::CompareOutputFiles(const std::string& program, const std::string& first,
                                  const std::string& second, const std::string& third) {
    constexpr const char* kOutputFile = "t123.txt";
    constexpr int kLongestText = 1024;

    compareResult_.clear();
    // With no buffer, snprintf just measures the command as one line of text. The program itself
    // is started from the argument list below.
    const int commandLength = std::snprintf(nullptr, 0, "%s %s %s %s > %s", program.c_str(), first.c_str(),
                                            second.c_str(), third.c_str(), kOutputFile);
    std::vector arguments{program, first, second, third};
    // A null character inside an argument would end it early wherever it is taken as a C string.
    const auto wouldBeCut = [](const std::string& text) { return text.find('\0') != std::string::npos; };
    if (program.empty() || commandLength > kLongestText || std::ranges::any_of(arguments, wouldBeCut))
        return false;
    // Empty arguments are dropped after the checks, and the rest keep their order.
    std::erase(arguments, "");

    // The text starts out empty, so a program that fails or leaves no readable output counts as
    // not equal, with an empty result.
    char text[kLongestText + 1] = {};
    if (runProgram(arguments, kOutputFile)) {
        if (const File output = openFile(kOutputFile, "rt");
            output && !std::fgets(text, sizeof text, output.get()))
            text[0] = '\0';
    }
    std::remove(kOutputFile);

    const std::string_view line = text;
    if (line.find("are equal") != std::string_view::npos)
        return true;
    // Where the word is missing, find() gives npos; limiting it to the line's length yields an
    // empty result instead of an exception.
    compareResult_ = line.substr(std::min(line.find("difference"), line.size()));
    return false;
}

uint32_t RateFromFileName(std::string_view name) {
    constexpr size_t kExtensionLength = 4;
    if (name.size() <= kExtensionLength)
        return 0;
    name.remove_suffix(kExtensionLength);

    if (name.ends_with('k') || name.ends_with('K')) {
        name.remove_suffix(1);
        const std::string_view last = lastOf(name, 3);
        // "a_48k.wav" is down to "a_48" here; its last three characters "_48" lose all up to the
        // last non-digit, and 48 becomes 48000. If all three are digits, npos + 1 wraps to 0 and
        // keeps them, as in "a192k.wav".
        return 1000 * numberOf(last.substr(last.find_last_not_of("0123456789") + 1));
    }
    if (name.size() < 5)
        return 0;
    // Six characters are taken if they begin with 1, as in "a192000", otherwise five: "a44100"
    // ends in six that begin with "a", so 44100 is read. Any non-digit among those taken gives 0.
    return numberOf(lastOf(name, lastOf(name, 6).starts_with('1') ? 6 : 5));
}

}  // namespace qvapo
