/*
 * Collects the makers that Rows objects register during static initialisation, and builds their
 * rows afresh each time allRows runs.
 */
#include "Rows/Rows.h"

#include <algorithm>

#include "Support/Speech.h"

namespace qvapo::test {
namespace {

std::vector<RowList (*)()>& makers() {
    // Made on first use, since Rows objects in other files may be constructed before this file's
    // own statics.
    static std::vector<RowList (*)()> list;
    return list;
}

}  // namespace

Audio noiseStimulus(const Format& format, size_t frames) { return noiseAudio(format.channels, frames, 0.25); }

Audio speechStimulus(const Format& format, size_t frames) {
    const Signal voice = speech(Voice::Male, format.sampleRate, frames);
    Audio audio = noiseAudio(format.channels, frames, 0.01);
    for (Signal& channel : audio)
        channel = mixed(channel, voice);
    return audio;
}

Audio Row::input(double duration) const {
    return stimulus(formats.input, static_cast<size_t>(duration * formats.input.sampleRate));
}

Rows::Rows(RowList (*make)()) { makers().push_back(make); }

RowList allRows() {
    RowList rows;
    for (const auto make : makers())
        std::ranges::move(make(), std::back_inserter(rows));
    // The order in which files register is not fixed, so sorting makes the list repeatable.
    std::ranges::sort(rows, {}, &Row::name);
    return rows;
}

// Members are built in the order the class declares them, so surroundings can change settings_
// before chain_ reads it.
RowChain::RowChain(const Row& row)
    : settings_(row.on),
      surroundings_(row.surroundings ? row.surroundings(settings_) : nullptr),
      chain_(row.modules, row.formats, settings_, row.options) {}

}  // namespace qvapo::test
