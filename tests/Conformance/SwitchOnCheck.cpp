// An effect that comes on again must not play what it heard before it went off.

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Conformance/Checks.h"
#include "Conformance/SurroundLayouts.h"
#include "Module/Keys/CommonKeys.h"
#include "Module/SparsePropStore.h"

namespace qvapo::test {
namespace {

using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

/// Old audio is what stands out by more than this from the row's answer to silence alone; for a row that
/// sounds in silence, by more than that answer as well.
constexpr double kOldAudioDb = -90;

/// How long the signal goes on after the switch-off, how long silence follows before the switch-on, and
/// how long the effect is heard after it. The last covers a reverb's tail.
constexpr double kPlayingOffSeconds = 0.1;
constexpr double kSilentOffSeconds = 0.3;
constexpr double kSilentOnSeconds = 0.6;

/// The row's switches: its own, or those of its settings that turn something on.
Settings switchesOf(const Row& row) {
    if (!row.switches.empty())
        return row.switches;
    Settings switches;
    std::ranges::copy_if(row.on, std::back_inserter(switches), [](const engine::Property& property) {
        return property.value.vt == VT_BOOL && property.value.boolVal != VARIANT_FALSE;
    });
    return switches;
}

Settings switchedOff(Settings switches) {
    for (engine::Property& property : switches)
        property.value = false;
    return switches;
}

struct SwitchingRun {
    Signal output;        ///< interleaved
    size_t switchedOnAt;  ///< the frame from which the output must owe nothing to the signal
};

/// On with the signal; off while it plays on; off in silence; on again in silence. With `relock`, the
/// switch-on reaches the modules through a new lock, as when the stream restarts.
SwitchingRun playSwitching(const Row& row, const Settings& on, bool withSignal, bool relock) {
    RowChain chain(row);
    const Format& in = row.formats.input;
    SwitchingRun run;
    const auto play = [&](double seconds, bool audible) {
        const size_t calls = std::max<size_t>(2, std::lround(seconds * in.sampleRate / chain->callFrames()));
        const size_t frames = calls * chain->callFrames();
        const Audio input = audible ? row.stimulus(in, frames) : Audio(in.channels, Signal(frames));
        if (row.played)
            row.played->silent = !audible;
        const Signal output = interleave(chain->process(input));
        run.output.insert(run.output.end(), output.begin(), output.end());
    };

    play(row.seconds, withSignal);
    chain->set(switchedOff(on));
    play(kPlayingOffSeconds, withSignal);
    play(kSilentOffSeconds, false);
    chain->set(on);
    if (relock)
        chain->relock();

    // The modules see the switch-on a call or two later, or at once through a lock. By then the signal
    // has long left the path that they take while off, so nothing may differ from the switch-on on.
    run.switchedOnAt = run.output.size() / row.formats.output.channels;
    play(kSilentOnSeconds, false);
    if (row.played)
        row.played->silent = false;  // the row is shared with the other checks
    return run;
}

AssertionResult hearsNoOldAudio(const Row& row, const Settings& switches, bool relock) {
    const SwitchingRun heard = playSwitching(row, switches, true, relock);
    const SwitchingRun silent = playSwitching(row, switches, false, relock);
    const size_t channels = row.formats.output.channels;
    if (heard.output.size() != silent.output.size())
        return AssertionFailure() << "the two runs differ in length";

    size_t oldFrames = 0, lastOldFrame = 0;
    double worst = 0;
    for (size_t frame = heard.switchedOnAt; frame < heard.output.size() / channels; ++frame) {
        bool old = false;
        for (size_t c = 0; c < channels; ++c) {
            const size_t i = frame * channels + c;
            const double ownSound = row.soundsInSilence ? std::abs(silent.output[i]) : 0.0;
            const double difference = std::abs(double{heard.output[i]} - silent.output[i]);
            if (!(difference <= fromDb(kOldAudioDb) + ownSound)) {  // NaN counts as old audio
                old = true;
                worst = std::max(worst, difference);
            }
        }
        if (old) {
            ++oldFrames;
            lastOldFrame = frame;
        }
    }
    if (oldFrames == 0)
        return AssertionSuccess();
    return AssertionFailure() << "after the switch-on" << (relock ? " across a relock" : "") << ", "
                              << oldFrames << " frames of old audio until frame "
                              << lastOldFrame - heard.switchedOnAt << ", peak " << toDb(worst) << " dB";
}

/// A speaker mode leaves speakers out of a surround layout only: a row of one or two channels runs the
/// case on the first surround layout that it takes, if any.
Row whereTheCaseCounts(const Row& row, const SettingCase& setting) {
    const auto& [in, out] = row.formats;
    const bool setsMode = std::ranges::any_of(setting.settings, [](const engine::Property& property) {
        return sameKey(property.key, QVPKEY_ORIM_Speaker_Mode);
    });
    Row variant = withCase(row, setting);
    if (!setsMode || in.channels > 2 || in.channels != out.channels || in.channelMask != out.channelMask)
        return variant;
    for (const Format& format : surroundLayouts(in.sampleRate)) {
        Row surround = variant;
        surround.formats = format;
        surround.options.lock = false;
        if (SUCCEEDED(RowChain(surround)->lock())) {
            surround.options.lock = variant.options.lock;
            return surround;
        }
    }
    return variant;
}

}  // namespace

AssertionResult comesOnWithoutOldAudio(const Row& row) {
    const Settings switches = switchesOf(row);
    if (switches.empty() || row.formats.output.encoding != engine::Encoding::Float32)
        return AssertionSuccess();
    // Together, and one at a time while the others stay on. A chain of modules with rows of their own
    // is switched as a whole.
    std::vector<Settings> cases{switches};
    if (switches.size() > 1 && !row.switchesOnly) {
        for (const engine::Property& each : switches)
            cases.push_back({each});
    }
    // The settings that change what a module holds on the audio path, each with every toggle.
    for (const SettingCase& setting : settingCases(row)) {
        const Row variant = whereTheCaseCounts(row, setting);
        for (const Settings& toggled : cases) {
            for (const bool relock : {false, true}) {
                if (AssertionResult result = hearsNoOldAudio(variant, toggled, relock); !result) {
                    if (toggled.size() == 1 && switches.size() > 1)
                        result << " (switching " << SparsePropStore::KeyToString(toggled[0].key) << " alone)";
                    if (!setting.name.empty())
                        result << " (" << setting.name << ", " << variant.formats.input.channels
                               << " channels)";
                    return result;
                }
            }
        }
    }
    return AssertionSuccess();
}

}  // namespace qvapo::test
