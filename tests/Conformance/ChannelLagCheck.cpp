#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>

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
/// filter) crosses half its peak near its main lobe all the same. That crossing falls between two samples,
/// and is read at either, so the channels may differ by one sample; and by the row's `phaseSeconds` more,
/// the rise of a filter that shapes some of them only. Whatever else a channel comes late is a delay.
constexpr size_t kGridSamples = 1;
constexpr double kLongestOnsetSeconds = 1e-3;

/// Each channel's own noise, mixed into the row's stimulus: whatever the channels have in common (speech,
/// a bass tone, an echo) does not correlate with it. Where a channel keeps too little of it, as behind a
/// noise reduction, the lag is the peak of the correlation with the whole input, but only where that is
/// strong; otherwise (a low-passed LFE, a mix of the other channels) the channel has no lag to measure.
constexpr double kLeastMarkerCorrelation = 0.1;
constexpr double kLeastInputCorrelation = 0.5;
constexpr double kMarkerAmplitude = 0.1;
constexpr uint32_t kMarkerSeed = 7000;

std::string describe(const Format& format) {
    std::ostringstream text;
    text << format.channels << " channels, mask 0x" << std::hex << format.channelMask;
    return text.str();
}

struct LagSearch {
    size_t longestLag;
    size_t window;       ///< of the input, near its end, where the effect has settled
    size_t onsetSearch;  ///< how far before the peak the onset may lie; 0 takes the peak
};

/// Where the output's response to white `reference` begins: the first lag at which the correlation
/// reaches half its peak. A filter smears the peak; the onset of its response stays where its input
/// arrives. None if the normalised correlation at the peak is less than `least`.
std::optional<size_t> lagOf(Samples output, Samples reference, const LagSearch& search, double least) {
    const auto [longestLag, window, onsetSearch] = search;
    const size_t start = reference.size() - window - longestLag;
    const Samples heard = reference.subspan(start, window);
    const std::vector<double> strength =
        crossCorrelation(output.subspan(start, window + longestLag), heard, longestLag);

    const auto magnitude = [](double value) { return std::abs(value); };
    const size_t peak = std::ranges::max_element(strength, {}, magnitude) - strength.begin();
    if (!(std::abs(correlation(output.subspan(start + peak, window), heard)) >= least))
        return std::nullopt;
    const size_t earliest = peak - std::min(peak, onsetSearch);
    const auto onset = std::find_if(strength.begin() + earliest, strength.end(), [&](double value) {
        return std::abs(value) >= 0.5 * std::abs(strength[peak]);
    });
    return onset - strength.begin();
}

AssertionResult keepsInStep(const Row& row, Chain& chain) {
    const Format& format = row.formats.input;
    const double rate = format.sampleRate;
    const LagSearch search{.longestLag = static_cast<size_t>(kLongestLagSeconds * rate),
                           .window = static_cast<size_t>(kWindowSeconds * rate),
                           .onsetSearch = static_cast<size_t>(kLongestOnsetSeconds * rate)};
    const auto frames =
        static_cast<size_t>(std::max(row.seconds, 0.5) * rate) + search.longestLag + search.window;
    const Audio markers = noiseAudio(format.channels, frames, kMarkerAmplitude, kMarkerSeed);
    Audio input = row.stimulus(format, frames);
    for (size_t c = 0; c < input.size(); ++c)
        input[c] = mixed(input[c], markers[c]);
    const Audio output = chain.process(input);

    std::vector<std::pair<size_t, size_t>> lags;  // channel, lag
    for (size_t c = 0; c < output.size(); ++c) {
        std::optional<size_t> lag = lagOf(output[c], markers[c], search, kLeastMarkerCorrelation);
        if (!lag)
            lag = lagOf(output[c], input[c], {search.longestLag, search.window, 0}, kLeastInputCorrelation);
        if (lag)
            lags.emplace_back(c, *lag);
    }
    const auto [earliest, latest] = std::ranges::minmax_element(lags, {}, &std::pair<size_t, size_t>::second);
    if (lags.empty() ||
        latest->second - earliest->second <= kGridSamples + std::lround(row.phaseSeconds * rate))
        return AssertionSuccess();
    return AssertionFailure() << describe(format) << ": channel " << latest->first << " comes "
                              << latest->second << " samples late, channel " << earliest->first << " "
                              << earliest->second;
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
