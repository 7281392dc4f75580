#include "Host/WaveStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "Host/Error.h"
#include "Module/EfxFormat.h"

namespace qvapo::host {
namespace fs = std::filesystem;
namespace {

const char* whyUnreadable(WaveError error) {
    switch (error) {
        case WaveError::Open: return std::strerror(errno);
        case WaveError::WrongType: return "it is not a wave file of PCM or float samples";
        case WaveError::InvalidParameter: return "its format is not PCM or 32-bit float in 1 to 16 channels";
        default: return "it is damaged, cut short or not a wave file";
    }
}

/// The file that a path stands for, so that writing through a symbolic link keeps the link.
fs::path resolved(const fs::path& path) { return fs::is_symlink(path) ? fs::weakly_canonical(path) : path; }

}  // namespace

std::span<float* const> Planes::reserve(size_t channels, size_t frames) {
    samples_.resize(channels * frames);
    starts_.resize(channels);
    for (size_t channel = 0; channel < channels; ++channel)
        starts_[channel] = samples_.data() + channel * frames;
    return starts_;
}

WaveInput::WaveInput(fs::path path) : path_(std::move(path)) {
    if (const WaveError error = WaveFileOpenRead(path_, wave_); error != WaveError::None) {
        const std::string reason = whyUnreadable(error);
        fail("cannot read ", path_.string(), ": ", reason);
    }
    framesLeft_ = wave_.frameCount();
}

engine::Format WaveInput::format() const {
    const WaveFormat& wave = wave_.format;
    return {wave.sampleRate, wave.channels,
            wave.channelMask ? wave.channelMask : DefaultChannelMask(wave.channels)};
}

uint32_t WaveInput::read(std::span<float> interleaved) {
    const size_t channels = wave_.format.channels;
    auto frames = static_cast<uint32_t>(std::min<size_t>(interleaved.size() / channels, framesLeft_));
    const std::span<float* const> planes = planes_.reserve(channels, frames);
    const WaveError error = frames > 0 ? WaveFileRead(wave_, planes, frames) : WaveError::None;
    if (error != WaveError::None) {
        fail("cannot read ", path_.string(), ": ",
             error == WaveError::Read ? "it is shorter than its header says" : whyUnreadable(error));
    }
    framesLeft_ -= frames;

    auto sample = interleaved.begin();
    for (uint32_t frame = 0; frame < frames; ++frame) {
        for (const float* plane : planes)
            *sample++ = plane[frame];
    }
    std::fill(sample, interleaved.end(), 0.0f);
    return frames;
}

WaveOutput::Draft::~Draft() {
    std::error_code ignored;
    fs::remove(path, ignored);
}

WaveOutput::WaveOutput(fs::path path, const engine::Format& format) : path_(std::move(path)) {
    // A device, such as /dev/null, is written to and never replaced.
    if (!fs::exists(path_) || fs::is_regular_file(path_))
        draft_.path = resolved(path_).concat(".partial-" + std::to_string(std::random_device()()));
    check(WaveFileOpenWrite(draft_.path.empty() ? path_ : draft_.path, wave_, format.sampleRate,
                            format.channels, 32, kWaveFloat, format.channelMask));
}

void WaveOutput::write(std::span<const float> interleaved) {
    const size_t channels = wave_.format.channels;
    const auto frames = static_cast<uint32_t>(interleaved.size() / channels);
    const std::span<float* const> planes = planes_.reserve(channels, frames);
    auto sample = interleaved.begin();
    for (uint32_t frame = 0; frame < frames; ++frame) {
        for (float* plane : planes)
            plane[frame] = *sample++;
    }
    errno = 0;
    check(WaveFileWrite(wave_, planes, frames));
}

void WaveOutput::commit() {
    check(WaveFileFinishWrite(wave_));
    std::error_code error;
    if (!draft_.path.empty())
        fs::rename(draft_.path, resolved(path_), error);
    if (error)
        fail("cannot write ", path_.string(), ": ", error.message());
}

void WaveOutput::check(WaveError error) const {
    if (error == WaveError::None)
        return;
    const std::string reason = errno != 0 ? std::strerror(errno) : "a wave file holds at most 4 GiB";
    fail("cannot write ", path_.string(), ": ", reason);
}

}  // namespace qvapo::host
