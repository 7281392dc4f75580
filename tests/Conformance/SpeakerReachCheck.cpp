#include <sstream>
#include <string>

#include "Conformance/Checks.h"

namespace qvapo::test {
namespace {

using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

/// Every layout of four to eight channels that a stream may have.
constexpr uint32_t kSurroundLayouts[] = {kMaskQuad,        kMaskSurround, kMask5Point1, kMask5Point1Side,
                                         kMask6Point1Side, kMask6Point1,  kMask7Point1, kMask7Point1Wide};

constexpr const char* kSpeakerNames[kSpeakerSlots] = {"FL",  "FR",  "FC", "LFE", "BL", "BR",
                                                      "FLC", "FRC", "BC", "SL",  "SR", "TC"};

/// Whether the second half of `output` is, to 40 dB below its level, `input` at some delay. An effect that
/// works on a channel changes it by more than that; one that misses it leaves it as it came.
bool isItsInputDelayed(const Signal& output, const Signal& input) {
    constexpr size_t kWindow = 2048, kLongestDelay = 8192;
    const size_t start = input.size() / 2;
    const size_t delay = delayOf(Samples(output).subspan(start), slice(input, start, kWindow), kLongestDelay);
    const Signal change = mixed(tail(output, start), tail(delayed(input, delay), start), -1);
    return rms(change) <= fromDb(-40) * rms(tail(input, start));
}

/// The speakers of a layout that come out as they went in, by name.
std::string untouchedSpeakers(const Row& row, uint32_t mask, const Audio& input, const Audio& output) {
    std::string names;
    for (size_t slot = 0, c = 0; slot < kSpeakerSlots; ++slot) {
        if (!hasSpeaker(mask, slot))
            continue;
        const bool mayPass = slot == kLowFrequency && row.speakers == Speakers::EveryButLfe;
        if (!mayPass && isItsInputDelayed(output.at(c), input.at(c)))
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

    std::ostringstream missed;
    for (const uint32_t mask : kSurroundLayouts) {
        Row variant = row;
        variant.formats = layout(mask, row.formats.input.sampleRate);
        variant.options.lock = false;
        RowChain chain(variant);
        if (FAILED(chain->lock()))
            continue;
        const Audio input = variant.input(row.seconds);
        const std::string untouched = untouchedSpeakers(row, mask, input, chain->processAligned(input));
        if (!untouched.empty())
            missed << "layout 0x" << std::hex << mask << " passes" << untouched << " untouched; ";
    }
    if (missed.tellp() > 0)
        return AssertionFailure() << missed.str();
    return AssertionSuccess();
}

}  // namespace qvapo::test
