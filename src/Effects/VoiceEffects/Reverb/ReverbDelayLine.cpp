/*
 * Moves blocks between plain buffers and a circular delay line, by copying, scaling or mixing.
 * Each function lets forEachPiece() split the span where the line wraps and uses `done` to keep
 * the plain buffer in step. None of them moves the line's position; the caller advances it once
 * the block's reads and writes are finished.
 */
#include "Effects/VoiceEffects/Reverb/ReverbDelayLine.h"

#include "DSP/Primitives/Hsp/HspSystem.h"

namespace qvapo {

void ReadDelayLine(float* out, const ReverbDelayLine& line, uint32_t from, uint32_t n) {
    line.forEachPiece(from, n,
                      [=](float* piece, auto done, auto count) { std::copy_n(piece, count, out + done); });
}

void MixFromDelayLine(float* out, const ReverbDelayLine& line, uint32_t from, uint32_t n) {
    line.forEachPiece(
        from, n, [=](float* piece, auto done, auto count) { g_pHspSystem->Mix(out + done, piece, count); });
}

void ScaleFromDelayLine(float* out, const ReverbDelayLine& line, uint32_t from, float gain, uint32_t n) {
    line.forEachPiece(from, n, [=](float* piece, auto done, auto count) {
        g_pHspSystem->Scale(out + done, piece, count, gain);
    });
}

void MixScaledFromDelayLine(float* out, const ReverbDelayLine& line, uint32_t from, float gain, uint32_t n) {
    line.forEachPiece(from, n, [=](float* piece, auto done, auto count) {
        g_pHspSystem->MixScaled(out + done, piece, count, gain);
    });
}

void ScaleRampFromDelayLine(float* out, const ReverbDelayLine& line, uint32_t from, GainLine gain,
                            uint32_t n) {
    line.forEachPiece(from, n, [=](float* piece, auto done, auto count) {
        // The second piece must pick up the ramp where the first left it. With length 100, `from`
        // 90 and 16 samples, the pieces are 10 and 6; a gain from 1 with step -0.01 resumes at
        // 0.9.
        g_pHspSystem->ScaleRamp(out + done, piece, count, gain.start + done * gain.step, gain.step);
    });
}

void MixScaledRampFromDelayLine(float* out, const ReverbDelayLine& line, uint32_t from, GainLine gain,
                                uint32_t n) {
    line.forEachPiece(from, n, [=](float* piece, auto done, auto count) {
        g_pHspSystem->MixScaledRamp(out + done, piece, count, gain.start + done * gain.step, gain.step);
    });
}

// The line is const because only the samples it points to change.
void WriteDelayLine(const ReverbDelayLine& line, uint32_t to, const float* in, uint32_t n) {
    line.forEachPiece(to, n,
                      [=](float* piece, auto done, auto count) { std::copy_n(in + done, count, piece); });
}

// Adds to what is stored, so the span must already hold this block's data, as after
// WriteDelayLine().
void MixIntoDelayLine(const ReverbDelayLine& line, uint32_t to, const float* in, uint32_t n) {
    line.forEachPiece(
        to, n, [=](float* piece, auto done, auto count) { g_pHspSystem->Mix(piece, in + done, count); });
}

void ScaleIntoDelayLine(const ReverbDelayLine& line, uint32_t to, const float* in, float gain, uint32_t n) {
    line.forEachPiece(to, n, [=](float* piece, auto done, auto count) {
        g_pHspSystem->Scale(piece, in + done, count, gain);
    });
}

}  // namespace qvapo
