#pragma once

// Every effect joins the conformance suite and the benchmark with a row: what to build, and the
// settings that switch it on. A file in this folder lists its rows like this:
//
//     const Rows rows([] {
//         return RowList{
//             {.name = "Swap", .modules = {EFXNODE_SWAP}, .on = {{PKEY_QV_SwapTestmix, true}}, .speed =
//             4000},
//         };
//     });

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Support/Chain/Chain.h"
#include "Support/Chain/RecordedReference.h"

namespace qvapo::test {

/// What a row does to its input, at its own format.
enum class Sound {
    /// Not silent, not just the input delayed, and not what the chain gives without its settings.
    Audible,
    /// By design no change in the level of any octave.
    Transparent,
    /// By design the input, bit for bit, after some delay.
    Identical,
};

/// Which speakers a row's effect works on, on each layout of four to eight channels that it takes.
enum class Speakers {
    /// Some, by design: a stereo effect works on the front pair.
    Some,
    /// Every one, so that no output channel is just its input delayed: equalisers, levels, mutes, noise
    /// reduction, bass management. For a row whose layout in and out are the same.
    Every,
    /// The same, but the LFE channel may pass untouched, as restoration and reverb leave it.
    EveryButLfe,
    /// An upmix, downmix, router or virtualiser, whose output channels need not answer to their own inputs.
    Remixed,
};

/// Makes `frames` frames of input for a format.
using Stimulus = std::function<Audio(const Format& format, size_t frames)>;

/// Independent white noise in every channel, 12 dB below full scale.
Audio noiseStimulus(const Format& format, size_t frames);

/// The same speech in every channel, over noise that differs between them.
Audio speechStimulus(const Format& format, size_t frames);

/// The rates at which a band section splits a stream, with their base rates, at which it passes it on.
inline const std::vector<uint32_t> kBandSectionRates{44100, 48000, 88200, 96000, 176400, 192000};

struct Row {
    std::string name;  ///< letters, digits and underscores
    std::vector<ModuleId> modules;
    Settings on;
    FormatPair formats = stereo(48000);
    ChainOptions options;
    Stimulus stimulus = noiseStimulus;
    Sound sound = Sound::Audible;
    Speakers speakers = Speakers::Some;

    /// For a row that equalises or restores: the rates at which it does so on a whole stream, 48 kHz among
    /// them, each with the same response in Hz. Between a band split and its combine it must sound at every
    /// rate of a section as on a whole stream at the rate of the section's planes.
    std::vector<uint32_t> equalisesAt;

    /// The frequency below which the response on a whole stream is the same at each of those rates. It is
    /// lower where the design of the row's core keeps its shape in Hz only well below half the rate; between
    /// a band split and its combine the response must hold to 20 kHz all the same.
    double alikeBelowHz = 20000;

    /// How long the effect needs to show itself, and to recover from a change.
    double seconds = 0.5;

    /// The multiple of real time that the benchmark should reach; 0 sets no aim.
    double speed = 0;

    /// Only for the few modules whose class comment says that they allocate while processing.
    bool allocates = false;

    /// Added to `on` where the checks compare the channels of one stream: takes back what the row sets on
    /// purpose for some speakers alone, such as a calibrator's distance delays, and what shapes some of them
    /// by what they hear, such as an echo canceller's suppressors, so that a channel that the row only
    /// delays is held to the sample.
    Settings inStep;

    /// For a row whose filters shape some channels only: how much later than its input such a channel's
    /// response reaches half its peak. The channel check lets the channels differ by that, and no more.
    double phaseSeconds = 0;

    /// For a chain whose modules have rows of their own: the checks that go through every key take only
    /// the switches that this row sets.
    bool switchesOnly = false;

    /// For an effect that is on by default, and so needs no settings in `on`: the switches that turn it on.
    /// The checks that switch effects off and on again take these, or else the switches in `on`.
    Settings switches;

    /// For a row whose own sound in silence comes near -90 dBFS, as the virtual bass's does: its filters'
    /// guard against denormals, which its level control raises. What the row learned from the signal scales
    /// that sound, so the switch-on check lets a run differ from a silent one by it as well.
    bool soundsInSilence = false;

    /// For a row whose levellers, gates, detectors or trackers remember a level for longer than the 3 s in
    /// which other rows forget a single sample at the largest magnitude that a chain takes in. Such a row
    /// has 30 s to come back from it.
    bool remembersLevels = false;

    /// What a row keeps for good of that sample, by design, so that its output never comes back to the run
    /// without it. The check then holds it to what does come back.
    enum class Keeps {
        Nothing,
        /// A leveller's gain, which moves only on the onsets of sound: through steady sound it holds the
        /// cut that the sample gave it. The output comes back to the run without it times one gain in each
        /// channel, a cut.
        Gain,
        /// The phases of a phase vocoder's bins and its pitch marks: the short-time level comes back.
        Phase,
        /// The echo path that a canceller learnt from the sample: its filter is unlearnt only while the
        /// microphone hears the loudspeakers, so one that hears none of them keeps it, and echoes what they
        /// play through it. With the loudspeakers silent from soon after the sample, the output comes back.
        EchoPath,
    };
    Keeps keeps = Keeps::Nothing;

    /// What the loudspeakers play to the row's echo cancellers, if it has any. Checks that stop the signal
    /// stop this too, since an echo path that a canceller has learned is meant to outlast a switch.
    std::shared_ptr<Recording> played;

    /// Whatever must exist beside the chain, such as a tuning file or an external object. It is made
    /// before the chain, may add to the settings, and is kept as long as the chain.
    std::function<std::shared_ptr<void>(Settings& settings)> surroundings;

    Audio input(double duration) const;
};

using RowList = std::vector<Row>;

/// Adds rows to the list. For objects at namespace scope.
struct Rows {
    explicit Rows(RowList (*make)());
};

/// Sorted by name.
RowList allRows();

/// A row's chain in its surroundings.
class RowChain {
public:
    explicit RowChain(const Row& row);

    Chain* operator->() { return &chain_; }
    Chain& operator*() { return chain_; }

    /// The row's settings with those that its surroundings added.
    const Settings& settings() const { return settings_; }

private:
    Settings settings_;
    std::shared_ptr<void> surroundings_;
    Chain chain_;
};

inline std::ostream& operator<<(std::ostream& stream, const Row& row) { return stream << row.name; }

}  // namespace qvapo::test
