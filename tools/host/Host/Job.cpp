/*
 * Runs a wave file through a container call by call and reports on it. `run` derives the formats
 * and the call length from the input, creates the container, and has it initialised and locked
 * before `pump` moves any audio. `pump` makes the changes that are due, plays the loopback file,
 * processes and writes, in that order, and measures the time of changes in audio processed, not by
 * the clock. The output is committed after the last call, so an error on the way leaves through an
 * exception before that.
 */
#include "Host/Job.h"

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <optional>
#include <ostream>

#include "Container/Chain/ChainTables.h"
#include "Container/Device/DeviceIdentification.h"
#include "Engine/Overrides.h"
#include "Engine/Stream.h"
#include "Host/Error.h"
#include "Host/Names.h"
#include "Host/Playback.h"
#include "Host/ServerDll.h"
#include "Host/WaveStreams.h"

namespace qvapo::host {
namespace {

using engine::Format;
using Seconds = std::chrono::duration<double>;

// Latency comes in units of 100 ns, so 15,000 of them are 1.5 ms. The constant is a double to keep
// the fraction in the division.
constexpr double kLatencyUnitsPerMs = 10'000;

/// What a locked stream carries.
struct Connection {
    Format input;
    Format output;
    // Both the length of each processing call and the maximum announced when the stream is locked,
    // so the two cannot disagree.
    uint32_t callFrames;
};

// `audio` counts the frames that came from the file, without the silence that fills up the last
// call.
struct Timing {
    Seconds audio{};
    Seconds processing{};  ///< inside the container alone
};

// Gives, for example, "48000 Hz, 2 channels, mask 0x3". The hexadecimal flag is set after the
// decimal numbers, and on a local stream, so it does not leak into the report.
std::string describe(const Format& format) {
    std::ostringstream text;
    text << format.sampleRate << " Hz, " << format.channels
         << (format.channels == 1 ? " channel" : " channels") << ", mask 0x" << std::hex << std::uppercase
         << format.channelMask;
    return text.str();
}

std::string_view nameOf(ModuleId id) {
    const auto found = std::ranges::find(moduleNames(), id, &ModuleName::id);
    return found == moduleNames().end() ? "(unassigned: passes audio through)" : found->name;
}

/// The container notes its modules in `created` when it is initialised.
ComPtr<IUnknown> makeContainer(const Job& job, std::vector<ModuleId>& created) {
    return createContainer(job.kind, engine::overridesFor(job.modules, created));
}

/// A DLL does not say which modules it has created, but it has the same tables as the host.
std::vector<ModuleId> modulesFromTables(ContainerKind kind, engine::Endpoint& endpoint) {
    // The tables are asked with the stream's own endpoint and store, so the answer depends on the
    // same settings that were given to the container.
    IPropertyStore* store = &endpoint.store(engine::Store::Endpoint);
    const auto devices = makeCom<engine::DeviceCollection>(std::vector{ComPtr(&endpoint)});
    const std::vector<ModuleId> nodes =
        BuildEffectNodeList(kind, IdentifyDevice(kind, store, devices.get()), readFeatureMask(store)).nodes;
    // The node at each end of the list is left out: of {a, b, c, d}, b and c are reported. The
    // list must therefore have at least two nodes.
    return {nodes.begin() + 1, nodes.end() - 1};
}

// The output has the input's format unless a channel count was asked for; then it gets the default
// mask for that count, even if the count equals the input's. The sample rate is the same on both
// sides.
Connection connectionFor(const Job& job, const Format& input) {
    Connection connection{input, input, job.callFrames > 0 ? job.callFrames : engine::periodFrames(input)};
    if (job.outChannels > 0)
        connection.output = {input.sampleRate, job.outChannels, DefaultChannelMask(job.outChannels)};
    return connection;
}

void lock(engine::Stream& stream, const Connection& connection) {
    // Compared with S_OK rather than tested by FAILED, because S_FALSE is a success code and yet
    // means that the container would want another format.
    if (stream.negotiate(connection.input, connection.output) != S_OK)
        fail("the chain refuses the format: ", describe(connection.input), " in; ",
             describe(connection.output), " out");
    if (const HRESULT result = stream.lock(connection.input, connection.output, connection.callFrames);
        FAILED(result))
        fail("the chain cannot be locked for ", describe(connection.input), " (",
             engine::resultToString(result), ")");
}

void start(engine::Stream& stream, const Connection& connection) {
    if (const HRESULT result = stream.initialize(); FAILED(result))
        fail("the container cannot be initialised (", engine::resultToString(result), ")");
    lock(stream, connection);
}

/// As the engine restarts a stream: the container is unlocked, the formats are checked again, and it is
/// locked again for them.
void relock(engine::Stream& stream, const Connection& connection) {
    if (const HRESULT result = stream.unlock(); FAILED(result))
        fail("the chain cannot be unlocked (", engine::resultToString(result), ")");
    lock(stream, connection);
}

// A change without a property stands for a relock. `pump` calls this between two processing calls,
// so the stream is never unlocked in the middle of one.
void change(engine::Stream& stream, const Connection& connection, const TimedChange& change) {
    if (change.property)
        stream.set(change.property->key, change.property->value);
    else
        relock(stream, connection);
}

/// Like the engine, this makes every call equally long; the last one is filled up with silence.
Timing pump(engine::Stream& stream, const Connection& connection, std::span<const TimedChange> changes,
            WaveInput& input, WaveOutput& output, std::optional<Playback>& playback) {
    // Allocated once for the full call length. There are two buffers because the channel counts of
    // input and output may differ.
    std::vector<float> source(size_t{connection.callFrames} * connection.input.channels);
    std::vector<float> target(size_t{connection.callFrames} * connection.output.channels);
    Timing timing;
    for (uint64_t framesDone = 0; !input.atEnd();) {
        // A change is made before the first call that starts at or after its time. At 48000 Hz in
        // calls of 480 frames, one set for 0.015 s comes before the call at 0.02 s. Changes later
        // than the last call's start are not made.
        for (; !changes.empty() && changes.front().seconds <= timing.audio.count();
             changes = changes.subspan(1))
            change(stream, connection, changes.front());

        // This follows the changes because it looks in the endpoint's store whether echo
        // cancellation is on, and precedes the processing so that the reference for this call has
        // been played.
        if (playback)
            playback->accompany(stream.endpoint(), connection.callFrames, connection.input.sampleRate);
        const uint32_t frames = input.read(source);
        const auto before = std::chrono::steady_clock::now();
        stream.process(source.data(), target.data(), connection.callFrames);
        timing.processing += std::chrono::steady_clock::now() - before;
        // Just the frames that were read are written, so the lengths match: 1000 frames in calls
        // of 480 end with a call that writes 40. The container's latency is not cut off and
        // remains as a delay in the output.
        output.write(std::span(target).first(size_t{frames} * connection.output.channels));

        framesDone += frames;
        // Computed from the total rather than summed up, so that rounding errors do not accumulate
        // over many calls.
        timing.audio = Seconds(static_cast<double>(framesDone) / connection.input.sampleRate);
    }
    return timing;
}

void describeRun(std::ostream& report, std::span<const ModuleId> modules, const Connection& connection,
                 HNSTIME latency, const Timing& timing) {
    // The first module's line takes the label and the later ones blanks of the same width. Without
    // modules no such line appears.
    const char* label = "Modules: ";
    for (const ModuleId id : modules)
        report << std::exchange(label, "         ") << std::setw(2) << id << ' ' << nameOf(id) << '\n';
    report << "Input:   " << describe(connection.input) << '\n'
           << "Output:  " << describe(connection.output) << ", 32-bit float\n"
           << std::fixed << std::setprecision(2) << "Latency: " << latency / kLatencyUnitsPerMs << " ms\n";
    // An input without frames leads to no calls and no processing time, and the ratio would divide
    // by zero. 10 s of audio in 0.5 s reads as "20.0x".
    if (timing.processing.count() > 0) {
        report << std::setprecision(1) << "Speed:   " << timing.audio / timing.processing << "x real time ("
               << timing.audio.count() << " s in calls of " << connection.callFrames << " frames)\n";
    }
}

}  // namespace

void run(const Job& job, std::ostream& report) {
    WaveInput input(job.input);
    const Connection connection = connectionFor(job, input.format());

    // Declared before the stream, so that it is destroyed after it: the library must stay loaded
    // as long as its container exists.
    std::optional<ServerDll> dll;
    if (!job.dll.empty())
        dll.emplace(job.dll);

    // Plugged in before the stream's own endpoint, so that it is the default one.
    std::optional<Playback> playback;
    if (!job.loopback.empty())
        playback.emplace(job.loopback);

    // The linked container fills this during `start`, so it must be alive by then; for a DLL it
    // comes from the tables.
    std::vector<ModuleId> modules;
    engine::Stream stream(dll ? dll->createContainer(job.kind) : makeContainer(job, modules),
                          makeCom<engine::Endpoint>(job.endpoint, job.settings));
    if (dll)
        modules = modulesFromTables(job.kind, stream.endpoint());
    start(stream, connection);

    // Opened once the chain has accepted the formats, so a refused job does not get this far.
    WaveOutput output(job.output, connection.output);
    const Timing timing = pump(stream, connection, job.changes, input, output, playback);
    input.close();  // Windows would not replace it while it is open
    if (playback)
        playback->close();
    output.commit();
    // Asked after the run, so the latency is that of the last lock.
    describeRun(report, modules, connection, stream.latency(), timing);
}

}  // namespace qvapo::host
