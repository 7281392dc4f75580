#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "Rows/Rows.h"

// What holds for every module. Each check drives a row through real containers.

namespace qvapo::test {

/// Over a selection of rates, layouts and call sizes: the lock fails cleanly, or the output is finite.
testing::AssertionResult survivesEveryFormat(const Row& row);

/// At the row's own format the output is what its `sound` says.
testing::AssertionResult soundsAsDeclared(const Row& row);

testing::AssertionResult relockSoundsLikeTheFirstLock(const Row& row);

/// Neither allocates nor frees while processing, also when its settings change.
testing::AssertionResult processesWithoutAllocating(const Row& row);

/// Every registered key takes wrong types, extremes and NaN, and normal values bring normal sound back.
testing::AssertionResult survivesEveryValue(const Row& row);

/// NaN, infinite and huge samples leave nothing behind after a relock.
testing::AssertionResult recoversFromBadSamples(const Row& row);

/// One NaN or infinity, in the first channel of the input or of what the loudspeakers play, changes nothing
/// but that it counts as a 0; one finite sample beyond the bound, such as the largest float, counts as the
/// bound with its sign. From the next block the output is finite, and all of it is within -90 dBFS of the
/// run with the 0 or the bound there.
testing::AssertionResult takesBadSamplesAsZeroOrTheBound(const Row& row);

/// One sample at the largest magnitude that a chain takes in, in the first channel of the input, is
/// forgotten: the output comes back within -60 dBFS of the run without it, and stays there, within 3 s, or 30
/// s for a row that remembers levels. A row that keeps a gain or phases for good comes back to what they
/// leave: the run without it times a cut, or its short-time level; one that keeps a learnt echo path comes
/// back once its loudspeakers fall silent. Records the seconds that it took.
testing::AssertionResult comesBackAfterTheLargestSample(const Row& row);

/// For a row whose effect works on every speaker: on each layout of four to eight channels that it locks,
/// every output channel is changed, not just its input delayed.
testing::AssertionResult reachesEverySpeaker(const Row& row);

/// Notifications and effect-list queries race the processing thread; the thread sanitizer judges.
testing::AssertionResult survivesRacingNotifications(const Row& row);

/// Rows that equalise or restore: the response in Hz is the same at every rate at which they do so on a
/// whole stream, and between a band split and its combine at every rate as on a stream of its base rate.
testing::AssertionResult respondsAlikeAtEveryRate(const Row& row);

/// Switched off while the signal plays and on again in silence, also across a relock, it plays nothing
/// of what it heard before: from the switch-on, the output is what it makes of silence alone.
testing::AssertionResult comesOnWithoutOldAudio(const Row& row);

/// On every layout of four to eight channels that it takes, every output channel has one lag against its
/// own input. A row whose layout changes, or that mixes channels, passes by itself.
testing::AssertionResult keepsEveryChannelInStep(const Row& row);

/// How a channel's lag against its own white input is read.
struct LagSearch {
    size_t longestLag;
    size_t window;       ///< of the output, from where it is heard
    size_t onsetSearch;  ///< how far short of the peak the onset may lie; 0 takes the peak
    double least;        ///< the least normalised correlation at the peak at which the output is heard
};

/// A lag is read where a response crosses half its peak. A filter's response rises or rings over several
/// samples, and crosses between two of them: it is read at either, and two channels with one lag may
/// differ by this much where a filter shapes either.
constexpr size_t kLagGridSamples = 1;

/// A channel's lag, and whether it only delays its input.
struct Lag {
    size_t samples;
    /// The response is one tap: the output is the input delayed, perhaps scaled, and its lag is read
    /// exactly.
    bool onlyDelays;

    /// How far another reading of the same lag may lie from this one.
    size_t grid() const { return onlyDelays ? 0 : kLagGridSamples; }
};

/// The lag by which the output heard in [at, at + window) follows white `input`, up to `longestLag`:
/// where their correlation first reaches half its peak. A filter smears the peak; the onset of its
/// response stays where its input arrives. None where, at the peak, their normalised correlation is less
/// than `least` (silence, or audio that is not this input's).
std::optional<Lag> lagAt(Samples output, Samples input, size_t at, const LagSearch& search);

/// Whether two channels' lags are one: to the sample where both only delay, and within the grid of the
/// reading, and `rise` more, where a filter shapes either.
bool isOneLag(const Lag& a, const Lag& b, size_t rise = 0);

/// Each channel's own white noise, which nothing else in a stimulus correlates with, so that a channel's
/// lag is read against its own input alone.
Audio markerNoise(size_t channels, size_t frames, double amplitude);

/// The keys for which the row's modules register, without those that only bypass the chain.
std::vector<PROPERTYKEY> registeredKeys(const Row& row);

/// Settings that change which channels a row's modules work on, or what they hold on the audio path.
struct SettingCase {
    std::string name;  ///< empty for the row as it stands
    Settings settings;
};

/// The row as it stands; and, one at a time, each speaker mode after the first that its modules follow,
/// the front-pair switch of the modules that it confines, and each variant of its levellers after the plain
/// one.
std::vector<SettingCase> settingCases(const Row& row);

/// The row with the case's settings after its own.
Row withCase(const Row& row, const SettingCase& settingCase);

}  // namespace qvapo::test
