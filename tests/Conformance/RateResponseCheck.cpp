#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <utility>

#include "Conformance/Checks.h"
#include "Container/Identifiers.h"
#include "Module/Keys/CommonKeys.h"

// An equaliser's bands are set in Hz, so its response must not move with the stream's rate, nor when a
// band split hands it the lowest band at the base rate.

namespace qvapo::test {
namespace {

using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

constexpr double kToleranceDb = 0.5;

/// Below this a tone lies in a stop band, such as that of a low-passed LFE, whose depth is no part of the
/// response.
constexpr double kStopBandDb = -60.0;

/// The tones, a third of an octave apart up to 20 kHz.
std::vector<double> toneHz() { return thirdOctaveHz(20000.0); }

constexpr double kSettleSeconds = 2.0;  // the restorers' level trackers come to rest
constexpr double kMeasuredSeconds = 0.5;

/// The amplitude of each tone in a channel: some 22 dB below full scale together in the first, 6 dB less in
/// the others, so that the front pair is not all centre, which a vocal suppressor would remove.
double toneAmplitude(size_t channel) { return channel == 0 ? 0.02 : 0.01; }

/// A steady sum of tones, whatever the rate: the same tones in every channel, at that channel's amplitude.
/// Nothing in it changes, so that a restorer, which answers onsets, shows its settled response to this level.
Audio tones(const Format& format, double seconds) {
    const Signal sum = toneSum(toneHz(), format.sampleRate, static_cast<size_t>(seconds * format.sampleRate));
    Audio audio;
    for (size_t c = 0; c < format.channels; ++c)
        audio.push_back(scaled(sum, toneAmplitude(c)));
    return audio;
}

/// The rates at which a band section is run, each with the rate of the planes in which its modules work.
/// A rate without tables of its own, such as 100 kHz, is split all the same: there the modules must sound
/// as on a whole stream at the rate of their planes.
constexpr std::pair<uint32_t, uint32_t> kSectionRates[] = {
    {44100, 44100},  {48000, 48000},  {88200, 44100},  {96000, 48000},
    {100000, 50000}, {176400, 44100}, {192000, 48000},
};

/// Gain in dB of each tone, channel after channel.
using Response = std::vector<double>;

struct Setup {
    uint32_t rate;
    bool section = false;
    bool upperBands = true;  ///< `QVPKEY_High_Band_Process_Enabled`
};

std::ostream& operator<<(std::ostream& stream, const Setup& setup) {
    return stream << setup.rate << " Hz" << (setup.section ? " in a band section" : "")
                  << (setup.upperBands ? "" : " without upper bands");
}

Response responseOf(const Row& row, const Setup& setup) {
    Row at = row;
    at.formats = {layout(row.formats.input.channelMask, setup.rate),
                  layout(row.formats.output.channelMask, setup.rate)};
    if (setup.section) {
        at.modules.insert(at.modules.begin(), EFXNODE_ORIM_BANDSPLIT);
        at.modules.push_back(EFXNODE_ORIM_BANDCOMBINE);
    }
    if (!setup.upperBands)
        at.on.push_back({QVPKEY_High_Band_Process_Enabled, false});
    RowChain chain(at);
    const Audio output = chain->process(tones(at.formats.input, kSettleSeconds + kMeasuredSeconds));
    const auto measured = static_cast<size_t>(kMeasuredSeconds * setup.rate);

    Response response;
    for (size_t c = 0; c < output.size(); ++c) {
        const Signal end = tail(output[c], measured);
        for (const double hz : toneHz())
            response.push_back(toneDb(end, hz, setup.rate) - toDb(toneAmplitude(c)));
    }
    return response;
}

/// Compares the response of each tone below `topHz` and writes a line for the first that differs.
void compare(const Response& response, const Setup& setup, const Response& expected, const Setup& reference,
             double topHz, std::ostream& faults) {
    const std::vector<double> hz = toneHz();
    for (size_t i = 0; i < expected.size(); ++i) {
        const double f = hz[i % hz.size()];
        const bool stopBand = std::max(response[i], expected[i]) < kStopBandDb;
        if (f < topHz && !stopBand && std::abs(response[i] - expected[i]) > kToleranceDb) {
            faults << setup << ": " << response[i] << " dB at " << f << " Hz in channel " << i / hz.size()
                   << ", against " << expected[i] << " dB at " << reference << "\n";
            return;
        }
    }
}

}  // namespace

AssertionResult respondsAlikeAtEveryRate(const Row& row) {
    if (row.equalisesAt.empty())
        return AssertionSuccess() << "neither equalises nor restores";

    std::map<uint32_t, Response> wholeStream;  // by rate
    for (const uint32_t rate : row.equalisesAt)
        wholeStream[rate] = responseOf(row, {rate});
    const Setup reference{48000};
    const Response& expected = wholeStream.at(reference.rate);
    if (std::ranges::none_of(expected, [](double db) { return std::abs(db) > 1.0; }))
        return AssertionFailure() << "at " << reference << " the response is flat";

    // On a whole stream each core designs for the stream's rate, and some designs keep their shape in Hz only
    // below the row's limit.
    std::ostringstream faults;
    for (const auto& [rate, response] : wholeStream)
        compare(response, {rate}, expected, reference, row.alikeBelowHz, faults);

    // A section hands its modules the lowest band at the base rate, where they must sound as they do on a
    // whole stream of that rate, up to 20 kHz. Without upper bands it passes the whole stream on, and the
    // modules do with it what they do with a whole stream without upper bands.
    for (const auto& [rate, planeRate] : kSectionRates) {
        const Setup base{planeRate};
        if (!wholeStream.contains(base.rate))
            wholeStream[base.rate] = responseOf(row, base);
        const Setup splitting{rate, true};
        compare(responseOf(row, splitting), splitting, wholeStream.at(base.rate), base, 20000.0, faults);
        if (rate > base.rate && wholeStream.contains(rate)) {
            const Setup passingOn{rate, true, false}, whole{rate, false, false};
            compare(responseOf(row, passingOn), passingOn, responseOf(row, whole), whole, 20000.0, faults);
        }
    }
    if (faults.str().empty())
        return AssertionSuccess();
    return AssertionFailure() << faults.str();
}

}  // namespace qvapo::test
