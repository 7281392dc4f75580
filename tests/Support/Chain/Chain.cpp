/*
 * Runs a real container over a test endpoint and turns whole signals into processing calls and
 * back. The constructor builds the endpoint and stream, initialises them and, unless told not to,
 * locks. Each lock reads the container's block sizes from its log, and those decide whether a call
 * makes it buffer, how much delay that adds and whether a short last call is padded. The measuring
 * methods all go through process, so they advance the same stream and leave their history in it.
 */
#include "Support/Chain/Chain.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "Engine/Overrides.h"
#include "Engine/Stream.h"

namespace qvapo::test {
namespace {

void require(HRESULT result, const std::string& step) {
    if (FAILED(result))
        throw std::runtime_error(step + " failed with " + engine::resultToString(result));
}

ComPtr<engine::Endpoint> makeEndpoint(const Settings& settings, const ChainOptions& options) {
    const auto endpoint = makeCom<engine::Endpoint>(options.endpoint, settings);
    if (options.prepareEndpoint)
        options.prepareEndpoint(*endpoint);
    return endpoint;
}

/// How the container cuts up its calls, as its log says at every lock.
struct Blocks {
    uint32_t moduleFrames = 0;
    uint32_t processingFrames = 0;

    // Later lines overwrite earlier ones, so the latest lock counts. Without such a line both
    // sizes stay 0, which reads as no buffering.
    static Blocks fromLog(const std::vector<engine::LogLine>& log) {
        Blocks blocks;
        for (const engine::LogLine& line : log) {
            if (const size_t at = line.text.find("BlockSizeEfx"); at != std::string::npos)
                std::sscanf(&line.text[at], "BlockSizeEfx[%u] BlockSizeProcess[%u]", &blocks.moduleFrames,
                            &blocks.processingFrames);
        }
        return blocks;
    }

    // Buffering starts when a call is no multiple of the module block, or when it is long enough
    // to be cut into pieces that are not. With blocks of 4 and pieces of 6, a call of 8 passes,
    // but 12 does not: it is cut in two, and 6 % 4 is 2.
    bool needsBuffering(uint32_t frames) const {
        if (moduleFrames == 0)
            return false;
        const bool inPieces = frames >= 2 * processingFrames;
        return frames % moduleFrames != 0 || (inPieces && processingFrames % moduleFrames != 0);
    }
};

// The multiple must not be 0. With 480, a value of 500 gives 979 / 480 * 480 = 960, while 960
// stays 960 and 0 stays 0.
size_t roundUp(size_t value, size_t multiple) { return (value + multiple - 1) / multiple * multiple; }

Audio silence(size_t channels, size_t frames) { return Audio(channels, Signal(frames)); }

}  // namespace

struct Chain::State {
    State(const std::vector<ModuleId>& ids, FormatPair initial, const Settings& settings,
          const ChainOptions& options)
        : formats(initial),
          chosenCallFrames(options.callFrames),
          stream(createContainer(options.kind, engine::overridesFor(ids, modules, options.startId,
                                                                    options.endId, options.createModule)),
                 makeEndpoint(settings, options)) {}

    FormatPair formats;
    uint32_t chosenCallFrames;
    Blocks blocks;
    bool hasBuffered = false;  ///< once the container has, it does for good
    // Must be declared before the stream, whose constructor argument refers to this list while the
    // members are being built. The ids the container asks for end up here, and as State lives on
    // the heap, moving a Chain does not move the list.
    std::vector<ModuleId> modules;
    engine::Stream stream;
};

Chain::Chain(const std::vector<ModuleId>& modules, FormatPair formats, const Settings& settings,
             const ChainOptions& options)
    : state_(std::make_unique<State>(modules, formats, settings, options)) {
    require(stream().initialize(options.init, options.mode), "Initialize");
    effects();  // hands the container the event behind effectsChanged
    // Without this lock the caller can call lock itself and look at its HRESULT; until then
    // process throws.
    if (options.lock)
        require(lock(), "LockForProcess");
}

Chain::Chain(Chain&&) noexcept = default;
Chain& Chain::operator=(Chain&&) noexcept = default;
Chain::~Chain() = default;

HRESULT Chain::negotiate() { return stream().negotiate(formats().input, formats().output); }

HRESULT Chain::lock() {
    // A locked stream goes straight to the lock call, so a test can see how a second lock is
    // answered. The result of the checks is dropped, as a refusal there need not stop the lock.
    if (!stream().isLocked())
        negotiate();
    const HRESULT result = stream().lock(formats().input, formats().output, callFrames());
    state_->blocks = Blocks::fromLog(stream().log());
    return result;
}

HRESULT Chain::lock(FormatPair formats) {
    state_->formats = formats;
    return lock();
}

HRESULT Chain::unlock() { return stream().unlock(); }

void Chain::relock() { relock(formats()); }

void Chain::relock(FormatPair formats) {
    // The unlock has to come first, as lock skips the format checks on a stream that is still
    // locked.
    require(unlock(), "UnlockForProcess");
    require(lock(formats), "LockForProcess");
}

void Chain::set(const PROPERTYKEY& key, const PropVariant& value) { stream().set(key, value); }

void Chain::set(const PROPERTYKEY& key, const PropVariant& value, Store store) {
    stream().set(key, value, store);
}

void Chain::set(const Settings& settings) {
    for (const auto& [key, value] : settings)
        set(key, value);
}

Audio Chain::process(const Audio& input) {
    const Format& in = formats().input;
    const Format& out = formats().output;
    if (!stream().isLocked())
        throw std::logic_error("the chain is not locked");
    const auto differsInLength = [&](const Signal& channel) { return channel.size() != input[0].size(); };
    if (input.size() != in.channels || std::ranges::any_of(input, differsInLength))
        throw std::logic_error("the chain takes " + std::to_string(in.channels) +
                               " channels of equal length");

    const size_t length = input[0].size();
    // With calls of 480 frames, an input of 1000 is padded to 1440 and runs as three full calls.
    // If the container already buffers, it stays at 1000 and the last call has 40 frames.
    const size_t paddedLength = containerDelay() == 0 ? roundUp(length, callFrames()) : length;
    Signal samples = interleave(input);
    // The added samples are zeros, hence silence.
    samples.resize(paddedLength * in.channels);

    // Each call gets buffers of its own, so that a sanitizer sees an overrun, and the output starts as
    // something that no test accepts, so that samples left unwritten show.
    Signal output;
    output.reserve(paddedLength * out.channels);
    const auto run = [&]<class Sample>(Sample unwritten) {
        for (size_t done = 0; done < paddedLength; done += callFrames()) {
            const auto frames = static_cast<uint32_t>(std::min<size_t>(callFrames(), paddedLength - done));
            Signal source = slice(samples, done * in.channels, size_t{frames} * in.channels);
            std::vector<Sample> target(size_t{frames} * out.channels, unwritten);
            processCall(source.data(), target.data(), frames);
            output.insert(output.end(), target.begin(), target.end());
        }
    };
    if (out.encoding == engine::Encoding::Float32)
        run(std::numeric_limits<float>::quiet_NaN());
    else
        run(std::numeric_limits<int16_t>::min());
    // Drops the output of the padding. The stream has still run through it, so the next call to
    // process starts after that silence.
    output.resize(length * out.channels);
    return deinterleave(output, out.channels);
}

Audio Chain::processAligned(const Audio& input) {
    // Can be read before processing: when it is 0, process pads to full calls, so no short call
    // can start the buffering halfway and make this number wrong.
    const size_t delay = containerDelay();
    Audio audio = input;
    for (Signal& channel : audio)
        channel.resize(channel.size() + delay);
    audio = process(audio);
    // With a delay of 480, an input of 4800 runs as 5280 frames and the last 4800 are kept.
    for (Signal& channel : audio)
        channel = tail(channel, channel.size() - delay);
    return audio;
}

APO_CONNECTION_PROPERTY Chain::processCall(float* input, void* output, uint32_t frames,
                                           APO_BUFFER_FLAGS flags) {
    // Noted for every call, including those a test makes directly. One call of an odd length is
    // enough for containerDelay to report the module block from then on, even if later calls fit.
    state_->hasBuffered = state_->hasBuffered || state_->blocks.needsBuffering(frames);
    return stream().process(input, output, frames, flags);
}

void Chain::settle(double seconds) {
    const auto frames = static_cast<size_t>(seconds * formats().input.sampleRate);
    // The length is a whole number of calls, so settling never causes a short one. The minimum of
    // two matters after a set, which the modules act on from the second call; settle(0) at 480
    // frames a call still runs 960.
    process(
        silence(formats().input.channels, std::max(roundUp(frames, callFrames()), size_t{2} * callFrames())));
}

double Chain::gainDbAt(double hz, size_t inChannel, size_t outChannel, double amplitude) {
    const uint32_t rate = formats().input.sampleRate;
    // Half a second rounded up to whole calls: 24000 frames at 48 kHz are 50 calls of 480. Only
    // the second half is measured, so the onset and whatever the stream held before do not count.
    const size_t half = roundUp(rate / 2, callFrames());
    Audio input = silence(formats().input.channels, 2 * half);
    input.at(inChannel) = sine(hz, rate, 2 * half, amplitude);
    return toneDb(tail(process(input).at(outChannel), half), hz, rate) - toDb(amplitude);
}

Audio Chain::impulseResponse(size_t frames, size_t inChannel, float amplitude) {
    // Lets the tails of earlier input die away, which would otherwise be added to the response.
    settle();
    Audio input = silence(formats().input.channels, frames);
    input.at(inChannel) = impulse(frames, 0, amplitude);
    Audio response = processAligned(input);
    for (Signal& channel : response)
        channel = scaled(channel, 1.0 / amplitude);
    return response;
}

HNSTIME Chain::latency() const { return stream().latency(); }

size_t Chain::containerDelay() const {
    return state_->hasBuffered || state_->blocks.needsBuffering(callFrames()) ? moduleFrames() : 0;
}

uint32_t Chain::moduleFrames() const { return state_->blocks.moduleFrames; }

uint32_t Chain::callFrames() const {
    // Worked out anew each time, so the default follows a relock at another rate: 480 frames at 48
    // kHz, 960 at 96 kHz. A chosen count stays the same.
    return state_->chosenCallFrames > 0 ? state_->chosenCallFrames : engine::periodFrames(formats().input);
}

const FormatPair& Chain::formats() const { return state_->formats; }

const std::vector<ModuleId>& Chain::modules() const { return state_->modules; }

std::vector<GUID> Chain::effects() const { return stream().effects(); }

bool Chain::listsEffect(const GUID& effect) const { return std::ranges::count(effects(), effect) > 0; }

bool Chain::effectsChanged() const { return stream().effectsChanged(); }

std::vector<std::string> Chain::log() const {
    std::vector<std::string> lines;
    for (engine::LogLine& line : stream().log())
        lines.push_back(std::move(line.text));
    return lines;
}

bool Chain::logged(std::string_view text) const {
    return std::ranges::any_of(log(), [&](const std::string& line) { return line.find(text) != line.npos; });
}

std::optional<bool> Chain::passesBy() const {
    constexpr std::string_view kKey = "PassedBy[";
    // The last line with this key wins, so an earlier lock's answer is replaced. Any character
    // other than 1 after the bracket counts as no.
    std::optional<bool> passes;
    for (const std::string& line : log()) {
        if (const size_t at = line.find(kKey); at != std::string::npos)
            passes = line.compare(at + kKey.size(), 1, "1") == 0;
    }
    return passes;
}

ComPtr<IUnknown> Chain::container() const { return stream().container<IUnknown>(); }

engine::Stream& Chain::stream() const { return state_->stream; }

}  // namespace qvapo::test
