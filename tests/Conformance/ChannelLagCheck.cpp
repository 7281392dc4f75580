#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "Conformance/Checks.h"
#include "Conformance/SurroundLayouts.h"

namespace qvapo::test {
namespace {

using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

/// The longest lag looked for: an echo canceller that finds its reference late holds back up to 170 ms.
constexpr double kLongestLagSeconds = 0.35;
constexpr double kWindowSeconds = 0.25;

/// A channel's lag is read where its response first reaches half its peak, which a delay moves and a
/// filter's phase hardly does: against white noise the correlation is the impulse response, and one that
/// rises over several samples (a steep low-pass) or rings on both sides of its centre (a linear-phase
/// filter) crosses half its peak near its main lobe all the same. Channels that only delay must agree to
/// the sample; one that a filter shapes may differ from the others by the grid of that reading, and by the
/// row's `phaseSeconds` more, the rise of a filter that shapes some of them only. Whatever else a channel
/// comes late is a delay.
constexpr double kLongestOnsetSeconds = 1e-3;

/// Each channel's own noise, mixed into the row's stimulus: whatever the channels have in common (speech,
/// a bass tone, an echo) does not correlate with it. A channel that keeps too little of it but much of its
/// whole input has had it taken for noise, as behind a noise reduction; the chain then plays on with
/// louder markers alone, which a voice detector hears and a reduction cannot tell from anything else, and
/// every channel's lag is read at the peak of its correlation with them: a reduction's gain smears a
/// response on both sides of its centre, and the channels are read alike. A channel that keeps little of
/// either (a low-passed LFE, a mix of the other channels) has no lag to measure.
constexpr double kLeastMarkerCorrelation = 0.1;
constexpr double kLeastInputCorrelation = 0.5;
constexpr double kMarkerAmplitude = 0.1;
constexpr double kMarkerAloneAmplitude = 0.5;

std::string describe(const Format& format) {
    std::ostringstream text;
    text << format.channels << " channels, mask 0x" << std::hex << format.channelMask;
    return text.str();
}

std::string describe(const Lag& lag) {
    return std::to_string(lag.samples) + " samples late" + (lag.onlyDelays ? ", only delayed" : ", filtered");
}

/// The lag of the output heard at the end of `reference`, where the effect has settled.
std::optional<Lag> lagOf(Samples output, Samples reference, const LagSearch& search) {
    return lagAt(output, reference, reference.size() - search.window, search);
}

struct ChannelLag {
    size_t channel;
    Lag lag;
};

/// The lag of each channel that has one, read against its own marker.
std::vector<ChannelLag> markerLags(const Audio& output, const Audio& markers, const LagSearch& search) {
    std::vector<ChannelLag> lags;
    for (size_t c = 0; c < output.size(); ++c) {
        if (const std::optional<Lag> lag = lagOf(output[c], markers[c], search))
            lags.push_back({c, *lag});
    }
    return lags;
}

/// Whether a channel without a lag in `lags` follows its whole input closely all the same.
bool takesMarkersForNoise(const Audio& output, const Audio& input, const std::vector<ChannelLag>& lags,
                          const LagSearch& search) {
    for (size_t c = 0; c < output.size(); ++c) {
        if (std::ranges::find(lags, c, &ChannelLag::channel) == lags.end() &&
            lagOf(output[c], input[c], {search.longestLag, search.window, 0, kLeastInputCorrelation}))
            return true;
    }
    return false;
}

AssertionResult keepsInStep(const Row& row, Chain& chain) {
    const Format& format = row.formats.input;
    const double rate = format.sampleRate;
    const LagSearch search{.longestLag = static_cast<size_t>(kLongestLagSeconds * rate),
                           .window = static_cast<size_t>(kWindowSeconds * rate),
                           .onsetSearch = static_cast<size_t>(kLongestOnsetSeconds * rate),
                           .least = kLeastMarkerCorrelation};
    const auto frames =
        static_cast<size_t>(std::max(row.seconds, 0.5) * rate) + search.longestLag + search.window;
    const Audio markers = markerNoise(format.channels, frames, kMarkerAmplitude);
    Audio input = row.stimulus(format, frames);
    for (size_t c = 0; c < input.size(); ++c)
        input[c] = mixed(input[c], markers[c]);
    const Audio output = chain.process(input);

    std::vector<ChannelLag> lags = markerLags(output, markers, search);
    if (takesMarkersForNoise(output, input, lags, search)) {
        const Audio alone = markerNoise(format.channels, frames, kMarkerAloneAmplitude);
        lags = markerLags(chain.process(alone), alone, {search.longestLag, search.window, 0, search.least});
    }
    const auto rise = static_cast<size_t>(std::lround(row.phaseSeconds * rate));
    for (auto a = lags.begin(); a != lags.end(); ++a) {
        for (auto b = std::next(a); b != lags.end(); ++b) {
            if (!isOneLag(a->lag, b->lag, rise))
                return AssertionFailure()
                       << describe(format) << ": channel " << a->channel << " comes " << describe(a->lag)
                       << ", channel " << b->channel << " " << describe(b->lag);
        }
    }
    return AssertionSuccess();
}

}  // namespace

AssertionResult keepsEveryChannelInStep(const Row& row) {
    const auto& [in, out] = row.formats;
    if (row.speakers == Speakers::Remixed || in.channelMask != out.channelMask ||
        in.channels != out.channels || in.encoding != out.encoding)
        return AssertionSuccess();
    const std::vector<Format> layouts = surroundLayouts(in.sampleRate, true);
    std::ostringstream failures;
    for (const SettingCase& setting : settingCases(row)) {
        Settings extraOn = row.inStep;
        extraOn.insert(extraOn.end(), setting.settings.begin(), setting.settings.end());
        if (const AssertionResult result = onEveryLockedLayout(row, layouts, extraOn, keepsInStep); !result)
            failures << (setting.name.empty() ? "as it stands" : setting.name) << ": " << result.message();
    }
    if (failures.tellp() > 0)
        return AssertionFailure() << failures.str();
    return AssertionSuccess();
}

}  // namespace qvapo::test
