/*
 * Provides the delay memory for room reflections: a resizable sample buffer, a tapped ring built
 * on it, and an all-pass for interleaved signals. The ring adds its delayed taps to the left and
 * right outputs before it stores the new input. When memory runs out a buffer is left empty, and
 * an empty length is what the ring and the all-pass check for to stay silent or pass the signal
 * on.
 */
#include "DSP/LumoDSP/Spatial/EarlyReflections.h"

#include <algorithm>
#include <new>

#include "DSP/LumoDSP/Spatial/DelayAllpass.h"
#include "DSP/Primitives/Kernels.h"

namespace qvapo {
namespace {

constexpr uint32_t kLineGranule = 8;
constexpr uint32_t kShortestDelay = 8;

void AccumulateScaled(float* target, const float* source, size_t n, float gain) {
    dsp_multiply_add_scalar(target, target, source, gain, n);
}

}  // namespace

bool CEarlyRefBuffer::Allocate(uint32_t frames) {
    try {
        samples_.assign(frames, 0.0f);
        return true;
    } catch (const std::bad_alloc&) {
        samples_.clear();
        return false;
    }
}

void CEarlyRefBuffer::clear() { std::ranges::fill(samples_, 0.0f); }

bool CEarlyRefCircularBuffer::Allocate(uint32_t frames) {
    writePos_ = 0;
    // Rounds up to a multiple of 8 that is always longer than asked: 100 and 96 both give 104, and
    // 0 gives 8, which still holds the shortest delay.
    return CEarlyRefBuffer::Allocate(frames / kLineGranule * kLineGranule + kLineGranule);
}

void CEarlyRefCircularBuffer::setTaps(const ReflectionDelays& delays, const ReflectionGains& gains) {
    // The floor keeps the pieces in addReflections() at 8 samples or more. Taps must be set before
    // that runs, because a delay of 0 would stop its loop from advancing.
    std::ranges::transform(delays, delay_.begin(), [](uint32_t d) { return std::max(d, kShortestDelay); });
    gain_ = gains;
}

void CEarlyRefCircularBuffer::addReflections(float* left, float* right, const float* in, uint32_t n) {
    if (length() == 0)
        return;
    // A piece is read before it is written, so it must not be longer than any tap's delay.
    const uint32_t longestPiece = std::ranges::min(delay_);
    // With a shortest delay of 50, a block of 128 runs as 50, 50 and 28. `in` must not be one of
    // the outputs, since it is stored after the taps are added.
    for (uint32_t done = 0; done < n; done += longestPiece) {
        const uint32_t piece = std::min(n - done, longestPiece);
        for (size_t tap = 0; tap < kReflectionTaps; ++tap)
            addTap((tap < kReflectionTaps / 2 ? left : right) + done, tap, piece);
        write(in + done, piece);
    }
}

void CEarlyRefCircularBuffer::addTap(float* out, size_t tap, uint32_t n) {
    // Adding the length first keeps the unsigned result from going below zero. With length 104,
    // delay 50 and write position 20 it starts at 74; of 50 samples, 30 come before the wrap and
    // 20 from the front.
    const uint32_t start = (length() - delay_[tap] + writePos_) % length();
    const uint32_t beforeWrap = std::min(n, length() - start);
    AccumulateScaled(out, data() + start, beforeWrap, gain_[tap]);
    if (beforeWrap < n)
        AccumulateScaled(out + beforeWrap, data(), n - beforeWrap, gain_[tap]);
}

void CEarlyRefCircularBuffer::write(const float* in, uint32_t n) {
    const uint32_t beforeWrap = std::min(n, length() - writePos_);
    std::copy_n(in, beforeWrap, data() + writePos_);
    std::copy_n(in + beforeWrap, n - beforeWrap, data());
    writePos_ = (writePos_ + n) % length();
}

void CInterleavedAllpass::SetGainAndDelay(float gain, int32_t delayFrames) {
    gain_ = gain;
    delayFrames_ = static_cast<uint32_t>(std::max(delayFrames, 0));
}

bool CInterleavedAllpass::Reserve(uint16_t channels) {
    // The new ring may be shorter than the old cursor position, so the cursor starts over.
    cursor_ = 0;
    return ring_.Allocate(channels * delayFrames_);
}

void CInterleavedAllpass::Clear() {
    cursor_ = 0;
    ring_.clear();
}

void CInterleavedAllpass::Process(float* samples, uint32_t frames, uint16_t channels) {
    // A delay of whole frames keeps the channels apart, so one all-pass serves them all.
    if (ring_.length() != channels * delayFrames_)
        Reserve(channels);
    // With 2 channels and 100 frames the ring holds 200 samples, so each sample meets the one 200
    // earlier, from its own channel.
    cursor_ = runDelayAllpass(samples, samples, size_t{frames} * channels, gain_,
                              {ring_.data(), ring_.length()}, cursor_);
}

}  // namespace qvapo
