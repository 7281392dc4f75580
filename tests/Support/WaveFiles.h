/*
 * Writes or reads a whole wave file in one call, with the audio held as one vector per channel.
 * Both directions hand the wave-file functions a list of channel pointers from pointersTo, and
 * turn a WaveError into a std::runtime_error that names the path.
 */
#pragma once

#include <stdexcept>

#include "Module/WaveFile/WaveFile.h"
#include "Support/Signals.h"

// Whole wave files, for tests that are about something else. Both throw on failure.

namespace qvapo::test {

// The pointers hold only while `audio` lives and no channel is resized.
inline std::vector<float*> pointersTo(Audio& audio) {
    std::vector<float*> pointers;
    for (Signal& channel : audio)
        pointers.push_back(channel.data());
    return pointers;
}

/// 32 bits are float, any other depth PCM.
inline void writeWave(const std::filesystem::path& path, Audio audio, uint32_t rate, uint32_t bits = 32,
                      uint32_t mask = 0) {
    WaveFile wave;
    const uint32_t sampleFormat = bits == 32 ? kWaveFloat : kWavePcm;
    // The first channel sets the frame count, so there must be at least one, and none may be
    // shorter.
    if (WaveFileOpenWrite(path, wave, rate, audio.size(), bits, sampleFormat, mask) != WaveError::None ||
        WaveFileWrite(wave, pointersTo(audio), audio[0].size()) != WaveError::None ||
        WaveFileFinishWrite(wave) != WaveError::None)
        throw std::runtime_error("cannot write " + path.string());
}

inline Audio readWave(const std::filesystem::path& path, WaveFormat* format = nullptr) {
    WaveFile wave;
    if (WaveFileOpenRead(path, wave) != WaveError::None)
        throw std::runtime_error("cannot open " + path.string());
    uint32_t frames = wave.frameCount();
    // Every channel gets its full length before its pointer is taken.
    Audio audio(wave.format.channels, Signal(frames));
    if (WaveFileRead(wave, pointersTo(audio), frames) != WaveError::None)
        throw std::runtime_error("cannot read " + path.string());
    if (format)
        *format = wave.format;
    return audio;
}

}  // namespace qvapo::test
