#include <algorithm>
#include <sstream>
#include <string>

#include "Conformance/Checks.h"
#include "Conformance/SurroundLayouts.h"

namespace qvapo::test {
namespace {

using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

constexpr const char* kSpeakerNames[kSpeakerSlots] = {"FL",  "FR",  "FC", "LFE", "BL", "BR",
                                                      "FLC", "FRC", "BC", "SL",  "SR", "TC"};

constexpr size_t kLongestDelay = 8192;

/// The delay at which `output` best matches `input` in its second half.
size_t bestDelay(const Signal& output, const Signal& input) {
    constexpr size_t kWindow = 2048;
    const size_t start = input.size() / 2;
    return delayOf(Samples(output).subspan(start), slice(input, start, kWindow), kLongestDelay);
}

/// Whether the second half of `output` is, to 40 dB below its level, `input` at this delay. An effect that
/// works on a channel changes it by more than that; one that misses it leaves it as it came.
bool isItsInputDelayed(const Signal& output, const Signal& input, size_t delay) {
    const size_t start = input.size() / 2;
    const Signal change = mixed(tail(output, start), tail(delayed(input, delay), start), -1);
    return rms(change) <= fromDb(-40) * rms(tail(input, start));
}

/// The speakers of a layout that come out as they went in, by name. Speech is so like itself a little later
/// that a channel's own best match can be at the wrong delay, so each one is also tried at no delay and at
/// the delays of all the others.
std::string untouchedSpeakers(const Row& row, uint32_t mask, const Audio& input, const Audio& output) {
    std::vector<size_t> delays{0};
    for (size_t c = 0; c < input.size(); ++c)
        delays.push_back(bestDelay(output.at(c), input[c]));

    std::string names;
    for (size_t slot = 0, c = 0; slot < kSpeakerSlots; ++slot) {
        if (!hasSpeaker(mask, slot))
            continue;
        const bool mayPass = slot == kLowFrequency && row.speakers == Speakers::EveryButLfe;
        const auto untouchedAt = [&](size_t delay) { return isItsInputDelayed(output[c], input[c], delay); };
        if (!mayPass && std::ranges::any_of(delays, untouchedAt))
            names += std::string(" ") + kSpeakerNames[slot];
        ++c;
    }
    return names;
}

}  // namespace

AssertionResult reachesEverySpeaker(const Row& row) {
    if (row.speakers != Speakers::Every && row.speakers != Speakers::EveryButLfe)
        return AssertionSuccess();
    if (row.formats.input.channelMask != row.formats.output.channelMask)
        return AssertionFailure() << "an effect that changes the layout cannot work on every speaker of it";

    return onEveryLockedLayout(
        row, surroundLayouts(row.formats.input.sampleRate), {}, [&](const Row& variant, Chain& chain) {
            const uint32_t mask = variant.formats.input.channelMask;
            const Audio input = variant.input(row.seconds);
            const std::string untouched = untouchedSpeakers(row, mask, input, chain.processAligned(input));
            if (untouched.empty())
                return AssertionSuccess();
            std::ostringstream missed;
            missed << "layout 0x" << std::hex << mask << " passes" << untouched << " untouched";
            return AssertionFailure() << missed.str();
        });
}

}  // namespace qvapo::test
