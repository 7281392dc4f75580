/*
 * Parses tuning text into responses and a bypass gain, and picks the responses for a sample rate.
 * parseSpeakerEqTuning looks for headings: after a speakereq section the search goes on, while a
 * set ends it. Both kinds pass their blocks to readBlock, which fills a copy of the responses and
 * stores it only if no value was unusable. A rejected block is still read through, so that the
 * scanner moves on to what follows it.
 */
#include "Effects/EqDynamics/SpeakerEqTuning.h"

#include <cmath>

#include "Module/TuningFile.h"

namespace qvapo {
namespace {

constexpr int kMaxFileChannels = 8;
constexpr SpeakerResponses kFlat;

struct BlockHeader {
    float sampleRate = 0.0f;
    int channels = 0;
    int bins = 0;

    bool isUsable() const {
        return channels >= 1 && channels <= kMaxFileChannels && (bins == 128 || bins == 256 || bins == 512);
    }
};

enum class Value { Finite, Unusable, Missing };

// Missing means that nothing was consumed: the text has ended, or what stands there is no number.
// Unusable means a number that is not finite, or text that was consumed without giving one.
Value readValue(TextScanner& text, float& value) {
    text.scan("\n");
    // Measured after the white space is skipped, so that skipping it does not pass for progress.
    const size_t before = text.remaining();
    if (text.scan("%f", value) == 1)
        return std::isfinite(value) ? Value::Finite : Value::Unusable;
    return text.remaining() == before ? Value::Missing : Value::Unusable;
}

/// Consumes a block's values, and stores those of the front pair in `target` unless that is null. Where they
/// run out early, the rest stays as it was. False if any was not a finite number.
bool readValues(TextScanner& text, const BlockHeader& header, SpeakerResponses* target) {
    bool finite = true;
    // Headers that are not usable come here as well. Without the check on channels, a count of -1
    // would turn into a huge one when cast to size_t.
    for (int bin = 0; bin < header.bins && header.channels > 0; ++bin) {
        for (size_t channel = 0; channel < static_cast<size_t>(header.channels); ++channel) {
            // Values come bin by bin, then by channel, the real part before the imaginary: 2
            // channels of 128 bins make 512 numbers.
            for (const auto part : {&SpeakerResponses::re, &SpeakerResponses::im}) {
                float discarded = 0.0f;
                // Channels beyond the front pair are read and dropped, which keeps the later
                // values in step.
                const bool wanted = target && channel < kSpeakerEqChannels;
                const Value value = readValue(text, wanted ? (target->*part)[channel][bin] : discarded);
                if (value == Value::Missing)
                    return finite;
                finite = finite && value == Value::Finite;
            }
        }
    }
    return finite;
}

void readBlock(TextScanner& text, const BlockHeader& header, SpeakerEqTuning& tuning) {
    // Both rates are exact as floats, so equality is enough. A block for 96000 matches neither and
    // is skipped, although responsesFor serves that rate from at48000.
    SpeakerResponses* const family = header.sampleRate == 44100.0f   ? &tuning.at44100
                                     : header.sampleRate == 48000.0f ? &tuning.at48000
                                                                     : nullptr;
    if (!family || !header.isUsable()) {
        // Without this, the values of the skipped block would be taken for the text that follows
        // it.
        readValues(text, header, nullptr);
    } else if (SpeakerResponses read = *family; readValues(text, header, &read)) {
        read.fftSize = 2 * header.bins;
        // A block of one channel serves both front speakers; otherwise the second would keep its
        // earlier response.
        if (header.channels == 1) {
            read.re[1] = read.re[0];
            read.im[1] = read.im[0];
        }
        *family = read;
    }
    text.scan("\n");
}

/// Keyword lines in any order, up to an empty one.
void readSection(TextScanner& text, SpeakerEqTuning& tuning) {
    while (const auto line = text.readSectionLine()) {
        scanLine(*line, "name %[^\n]\n", tuning.name);
        scanLine(*line, "bypass %f\n", tuning.bypassGain);
        BlockHeader header;
        // The counts stand on the line after the rate. That line is consumed even if it does not
        // hold both, and then no block is read.
        if (scanLine(*line, "fs %f\n", header.sampleRate) == 1 &&
            scanLine(text.readLine().value_or(""), "%d %d\n", header.channels, header.bins) == 2)
            readBlock(text, header, tuning);
    }
}

/// The bypass gain, and then blocks for as long as they come.
void readSet(TextScanner& text, SpeakerEqTuning& tuning) {
    text.scan("bypass %f\n", tuning.bypassGain);
    for (BlockHeader header;
         text.scan("fs %f\n%d %d\n", header.sampleRate, header.channels, header.bins) == 3;)
        readBlock(text, header, tuning);
}

}  // namespace

const SpeakerResponses& SpeakerEqTuning::responsesFor(uint32_t sampleRate) const {
    switch (sampleRate) {
        case 44100:
        case 88200:
        case 176400: return at44100;
        case 48000:
        case 96000:
        case 192000: return at48000;
        // kFlat has static storage, so the reference, and the pointers that filters() takes from
        // it, stay valid.
        default: return kFlat;
    }
}

void parseSpeakerEqTuning(std::string_view text, SpeakerEqTuning& tuning) {
    TextScanner scanner(text);
    while (const auto line = scanner.readLine()) {
        if (startsWithIgnoringCase(*line, "speakereq")) {
            readSection(scanner, tuning);
        } else if (startsWithIgnoringCase(*line, "set")) {
            scanLine(*line, "set %[^\n]\n", tuning.name);
            readSet(scanner, tuning);
            return;
        }
    }
}

}  // namespace qvapo
