// CHspSystem: sample formats, copies, denormal guards and channel moves.

#include <cstring>

#include "DSP/Primitives/Hsp/Arithmetic.h"
#include "DSP/Primitives/Hsp/HspSystem.h"

namespace qvapo {

using namespace hsp;

namespace {

constexpr size_t kInt24Bytes = 3;
constexpr int32_t kInt24FullScale = 1 << 23;
constexpr int32_t kUInt8Zero = 128;

/// A packed 24-bit sample in the upper three bytes of a word.
int32_t loadInt24(const uint8_t* bytes) {
    // The sample's sign bit lands in bit 31, so no separate sign extension is needed and the
    // result is 256 times the sample: bytes 01 00 00 give 256, FF FF FF give -256.
    return static_cast<int32_t>(uint32_t{bytes[0]} << 8 | uint32_t{bytes[1]} << 16 |
                                uint32_t{bytes[2]} << 24);
}

// Does not clip. Runs forwards, so with 16-bit input `out` must not start at `in`: the first float
// would cover in[1] before it is read.
template <typename Integer>
void scaleToFloat(float* out, const Integer* in, uint32_t n, float step) {
    mapSamples(
        out, n, [step](Integer x) { return static_cast<float>(x) * step; }, in);
}

void copyBytes(void* out, const void* in, size_t bytes) {
    // memmove needs valid pointers even for 0 bytes, so an empty copy skips it. It also permits
    // overlapping buffers.
    if (bytes != 0)
        std::memmove(out, in, bytes);
}

/// Moves samples of `Width` bytes; the strides count samples.
template <size_t Width>
void moveStrided(void* out, size_t outStride, const void* in, size_t inStride, uint32_t n) {
#pragma GCC unroll 4
    // The index is a size_t, so the byte offsets are not cut to 32 bits. Copying bytes also puts
    // no demand on alignment, which packed 24-bit samples could not meet.
    for (size_t i = 0; i < n; ++i) {
        std::memmove(static_cast<uint8_t*>(out) + i * outStride * Width,
                     static_cast<const uint8_t*>(in) + i * inStride * Width, Width);
    }
}

/// Frame by frame, so that the first channel may be written over the interleaved input.
template <size_t Width, typename Sample>
void deinterleave(Sample* const* out, const Sample* in, uint32_t n, uint32_t channels) {
    // Elements of `Sample` in one audio sample: 3 for packed 24-bit data held as bytes, otherwise
    // 1.
    constexpr size_t kStep = Width / sizeof(Sample);
    for (size_t i = 0; i < n; ++i)
        for (size_t channel = 0; channel < channels; ++channel, in += kStep)
            std::memmove(out[channel] + i * kStep, in, Width);
}

}  // namespace

void CHspSystem::CopyInt32(int32_t* out, const int32_t* in, uint32_t n) const { CopySamples32(out, in, n); }

// INT32_MIN gives -1. INT32_MAX gives exactly 1, because a float cannot hold 2^31 - 1 and rounds
// it to 2^31.
void CHspSystem::ConvertInt32ToFloat(float* out, const int32_t* in, uint32_t n) const {
    // Backwards, so that the output may start anywhere inside the input.
    for (size_t i = n; i-- > 0;)
        out[i] = static_cast<float>(in[i]) * 0x1p-31f;
}

// Exact, as 24 bits fit a float's mantissa; 2^-31 also takes out the factor 256 from loadInt24.
// `out` must not start at `in`, since each 4-byte result would run into the next 3-byte sample.
void CHspSystem::ConvertInt24ToFloat(float* out, const uint8_t* in, uint32_t n) const {
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<float>(loadInt24(in + i * kInt24Bytes)) * 0x1p-31f;
}

void CHspSystem::ConvertInt16ToFloat(float* out, const int16_t* in, uint32_t n) const {
    scaleToFloat(out, in, n, kInt16Step);
}

// 0 gives -1, 128 gives 0 and 255 gives 0.9921875.
void CHspSystem::ConvertUInt8ToFloat(float* out, const uint8_t* in, uint32_t n) const {
    mapSamples(
        out, n, [](uint8_t x) { return static_cast<float>(x - kUInt8Zero) * 0x1p-7f; }, in);
}

void CHspSystem::ConvertFloatToInt32(int32_t* out, const float* in, uint32_t n) const {
    const auto convert = [](float x) {
        // The limits of the clamping roundSample must be exact floats, which INT32_MAX is not, so
        // the top is handled apart. Without this test 1.0 would become 2^31 and wrap to INT32_MIN.
        // The largest float below 1 gives 2147483520, which fits.
        return x >= 1.0f ? INT32_MAX : roundSample(std::max(x, -1.0f) * 0x1p31f);
    };
    mapSamples(out, n, convert, in);
}

void CHspSystem::ConvertInt24ToInt32(int32_t* out, const uint8_t* in, uint32_t n) const {
    for (size_t i = 0; i < n; ++i)
        out[i] = loadInt24(in + i * kInt24Bytes);
}

void CHspSystem::ConvertFloatToInt24(uint8_t* out, const float* in, uint32_t n) const {
    static_assert(std::endian::native == std::endian::little);
    for (size_t i = 0; i < n; ++i) {
        // Both limits are exact in single precision. 1.0 scales to 8388608, is held at 8388607 and
        // is stored as FF FF 7F.
        const int32_t sample = roundSample(in[i] * kInt24FullScale, -kInt24FullScale, kInt24FullScale - 1);
        // Takes the low three bytes of the word, which come first only in little-endian order;
        // hence the assertion above.
        std::memcpy(out + i * kInt24Bytes, &sample, kInt24Bytes);
    }
}

// Scales by 32768 and then saturates: 1.0 gives 32767, -1.0 gives -32768.
void CHspSystem::ConvertFloatToInt16(int16_t* out, const float* in, uint32_t n) const {
    mapSamples(
        out, n, [](float x) { return roundToInt16(x * kQ15One); }, in);
}

// The shift drops the low half without rounding, so results go towards minus infinity: 65535 gives
// 0 and -1 stays -1.
void CHspSystem::ConvertInt32ToInt16(int16_t* out, const int32_t* in, uint32_t n) const {
    mapSamples(
        out, n, [](int32_t x) { return x >> 16; }, in);
}

// Keeps the upper two bytes of each sample: FF 34 12 gives 0x1234.
void CHspSystem::ConvertInt24ToInt16(int16_t* out, const uint8_t* in, uint32_t n) const {
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>(loadInt24(in + i * kInt24Bytes) >> 16);
}

void CHspSystem::CopyInt16(int16_t* out, const int16_t* in, uint32_t n) const { CopySamples16(out, in, n); }

// 0 gives -32768, 128 gives 0 and 255 gives 32512, so full positive scale is not reached.
void CHspSystem::ConvertUInt8ToInt16(int16_t* out, const uint8_t* in, uint32_t n) const {
    mapSamples(
        out, n, [](uint8_t x) { return (x - kUInt8Zero) * 256; }, in);
}

// The offset is added before rounding and clamping: 0 gives 128, -1.0 gives 0, and 1.0 reaches 256
// and is held at 255.
void CHspSystem::ConvertFloatToUInt8(uint8_t* out, const float* in, uint32_t n) const {
    mapSamples(
        out, n, [](float x) { return roundSample(x * kUInt8Zero + kUInt8Zero, 0, UINT8_MAX); }, in);
}

// The words must hold sign-extended 16-bit values; a larger one gives a result beyond full scale.
void CHspSystem::ConvertInt16In32ToFloat(float* out, const int32_t* in, uint32_t n) const {
    scaleToFloat(out, in, n, kInt16Step);
}

void CHspSystem::ConvertInt24In32ToFloat(float* out, const int32_t* in, uint32_t n) const {
    scaleToFloat(out, in, n, 0x1p-23f);
}

void CHspSystem::CopySamples32(void* out, const void* in, uint32_t n) const {
    copyBytes(out, in, n * sizeof(int32_t));
}
void CHspSystem::CopySamplesFloat(float* out, const float* in, uint32_t n) const {
    copyBytes(out, in, n * sizeof(float));
}
// As in the other copies, `n` counts samples, not bytes.
void CHspSystem::CopySamples24(void* out, const void* in, uint32_t n) const {
    copyBytes(out, in, n * kInt24Bytes);
}
void CHspSystem::CopySamples16(void* out, const void* in, uint32_t n) const {
    copyBytes(out, in, n * sizeof(int16_t));
}
void CHspSystem::CopySamples8(void* out, const void* in, uint32_t n) const { copyBytes(out, in, n); }

// Both buffers must have room for `n` rounded up to a multiple of 8: with n = 10, 16 samples are
// read and written. Four signs are plus and four minus, so the offsets cancel over a group.
void CHspSystem::CopyWithDenormalGuard(float* out, const float* in, uint32_t n) const {
    addDenormalGuard(out, in, n, {+1, +1, +1, +1, -1, -1, -1, -1});
}

// Works in place because each group is read whole before any of it is written.
void CHspSystem::AddDenormalGuardInPlace(float* buf, uint32_t n) const { CopyWithDenormalGuard(buf, buf, n); }

void CHspSystem::AddDenormalGuardInPlaceAlt(float* buf, uint32_t n) const {
    // Also four of each sign, in another order.
    addDenormalGuard(buf, buf, n, {-1, -1, +1, -1, +1, +1, +1, -1});
}

// Writes every `stride`-th sample and leaves those between alone, so the caller picks the channel
// by where `out` starts. With a stride above 1, `out` must not start at `in`: sample 1 would land
// on a later input not yet read.
void CHspSystem::InterleaveChannel32(int32_t* out, const int32_t* in, uint32_t n, uint32_t stride) const {
    moveStrided<sizeof(int32_t)>(out, stride, in, 1, n);
}

void CHspSystem::InterleaveChannelFloat(float* out, const float* in, uint32_t n, uint32_t stride) const {
    moveStrided<sizeof(float)>(out, stride, in, 1, n);
}

// The stride counts samples although the pointers are to bytes: a stride of 2 moves 6 bytes at a
// time.
void CHspSystem::InterleaveChannel24(uint8_t* out, const uint8_t* in, uint32_t n, uint32_t stride) const {
    moveStrided<kInt24Bytes>(out, stride, in, 1, n);
}

void CHspSystem::InterleaveChannel16(int16_t* out, const int16_t* in, uint32_t n, uint32_t stride) const {
    moveStrided<sizeof(int16_t)>(out, stride, in, 1, n);
}

void CHspSystem::InterleaveChannel8(uint8_t* out, const uint8_t* in, uint32_t n, uint32_t stride) const {
    moveStrided<sizeof(uint8_t)>(out, stride, in, 1, n);
}

// `n` counts frames, so n * channels samples are read, and `out` must hold `channels` pointers.
void CHspSystem::DeinterleaveChannels32(int32_t* const* out, const int32_t* in, uint32_t n,
                                        uint32_t channels) const {
    deinterleave<sizeof(int32_t)>(out, in, n, channels);
}

void CHspSystem::DeinterleaveChannelsFloat(float* const* out, const float* in, uint32_t n,
                                           uint32_t channels) const {
    deinterleave<sizeof(float)>(out, in, n, channels);
}

void CHspSystem::DeinterleaveChannels24(uint8_t* const* out, const uint8_t* in, uint32_t n,
                                        uint32_t channels) const {
    deinterleave<kInt24Bytes>(out, in, n, channels);
}

void CHspSystem::DeinterleaveChannels16(int16_t* const* out, const int16_t* in, uint32_t n,
                                        uint32_t channels) const {
    deinterleave<sizeof(int16_t)>(out, in, n, channels);
}

void CHspSystem::DeinterleaveChannels8(uint8_t* const* out, const uint8_t* in, uint32_t n,
                                       uint32_t channels) const {
    deinterleave<sizeof(uint8_t)>(out, in, n, channels);
}

// The reverse of InterleaveChannel32. Here `out` may start at `in`, since sample i is read from
// position i * stride, never behind the one written.
void CHspSystem::ExtractChannel32(int32_t* out, const int32_t* in, uint32_t n, uint32_t stride) const {
    moveStrided<sizeof(int32_t)>(out, 1, in, stride, n);
}

void CHspSystem::ExtractChannelFloat(float* out, const float* in, uint32_t n, uint32_t stride) const {
    moveStrided<sizeof(float)>(out, 1, in, stride, n);
}

void CHspSystem::ExtractChannel24(uint8_t* out, const uint8_t* in, uint32_t n, uint32_t stride) const {
    moveStrided<kInt24Bytes>(out, 1, in, stride, n);
}

void CHspSystem::ExtractChannel16(int16_t* out, const int16_t* in, uint32_t n, uint32_t stride) const {
    moveStrided<sizeof(int16_t)>(out, 1, in, stride, n);
}

void CHspSystem::ExtractChannel8(uint8_t* out, const uint8_t* in, uint32_t n, uint32_t stride) const {
    moveStrided<sizeof(uint8_t)>(out, 1, in, stride, n);
}

}  // namespace qvapo
