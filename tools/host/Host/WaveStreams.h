#pragma once

// Wave files as streams of interleaved samples. Errors are thrown with a message for the user.

#include <filesystem>
#include <span>
#include <vector>

#include "Engine/Options.h"
#include "Module/WaveFile/WaveFile.h"

namespace qvapo::host {

/// One buffer a channel, as the wave reader and writer want them.
class Planes {
public:
    std::span<float* const> reserve(size_t channels, size_t frames);

private:
    std::vector<float> samples_;
    std::vector<float*> starts_;
};

class WaveInput {
public:
    explicit WaveInput(std::filesystem::path path);

    /// A file that names no speakers gets the default mask of its channel count.
    engine::Format format() const;
    bool atEnd() const { return framesLeft_ == 0; }

    /// Fills the buffer, with silence past the end, and returns how many frames came from the file.
    uint32_t read(std::span<float> interleaved);

    void close() { WaveFileClose(wave_); }

private:
    const std::filesystem::path path_;
    WaveFile wave_;
    uint32_t framesLeft_ = 0;
    Planes planes_;
};

/// Writes 32-bit float to a file beside the target, which only `commit` replaces. So a failed run
/// leaves the target alone, and the target may be the input.
class WaveOutput {
public:
    WaveOutput(std::filesystem::path path, const engine::Format& format);

    void write(std::span<const float> interleaved);
    void commit();

private:
    /// Removes the unfinished file, if there still is one.
    struct Draft {
        std::filesystem::path path;
        ~Draft();
    };

    void check(WaveError error) const;

    const std::filesystem::path path_;
    Draft draft_;  // before the file, which must be closed first
    WaveFile wave_;
    Planes planes_;
};

}  // namespace qvapo::host
