#pragma once

// Everything that reads outside input, as functions of arbitrary bytes. `scripts/fuzz` searches for input
// that breaks them, and the test suite replays Corpus/<name>. A target fails by a sanitizer's report or by
// throwing.

#include <stdexcept>
#include <string_view>

namespace qvapo::test {

void fuzzWaveFile(std::string_view input);
void fuzzParameterFile(std::string_view input);
void fuzzGraphicEqTuning(std::string_view input);
void fuzzSpeakerEqTuning(std::string_view input);
void fuzzMicBeamTuning(std::string_view input);
void fuzzBassAndStereoTuning(std::string_view input);
void fuzzInitialization(std::string_view input);
void fuzzFormats(std::string_view input);

struct FuzzTarget {
    const char* name;
    void (*run)(std::string_view input);
};

inline constexpr FuzzTarget kFuzzTargets[] = {
    {"WaveFile", fuzzWaveFile},
    {"ParameterFile", fuzzParameterFile},
    {"GraphicEqTuning", fuzzGraphicEqTuning},
    {"SpeakerEqTuning", fuzzSpeakerEqTuning},
    {"MicBeamTuning", fuzzMicBeamTuning},
    {"BassAndStereoTuning", fuzzBassAndStereoTuning},
    {"Initialization", fuzzInitialization},
    {"Formats", fuzzFormats},
};

inline void require(bool holds, const char* promise) {
    if (!holds)
        throw std::logic_error(promise);
}

/// Takes a value off the front of the input. Missing bytes are zeros.
template <class T>
T take(std::string_view& input) {
    T value{};
    input.remove_prefix(input.copy(reinterpret_cast<char*>(&value), sizeof value));
    return value;
}

/// The choice that the next byte picks.
template <class T, size_t Count>
const T& takeOneOf(std::string_view& input, const T (&choices)[Count]) {
    return choices[take<unsigned char>(input) % Count];
}

}  // namespace qvapo::test
