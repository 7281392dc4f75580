/*
 * Applies the input gain, two low-pass poles and a high-pass to each block while writing it into
 * the pre-delay. SetParams() turns a gain at a reference frequency into one coefficient per filter
 * and sets it as a target, to which WriteInput() then glides. hadInput_ links the blocks, so that
 * the end and the return of the input are handled apart from steady sound or silence.
 */
#include "Effects/VoiceEffects/Reverb/ReverbInputStage.h"

#include <cmath>
#include <numbers>

#include "DSP/Primitives/Hsp/HspSystem.h"

namespace qvapo {
namespace {

// Both designs solve a quadratic for the coefficient that gives the wanted gain at the reference. In single
// precision a low reference can leave a negative number under the root.

double cosineAt(const InputFilterSettings& filter) {
    return std::cos(double{2 * std::numbers::pi_v<float>} * filter.frequency);
}

/// For two equal one-pole low-passes in series.
float lowPassCoefficient(const InputFilterSettings& filter) {
    // A gain of 1 would divide by zero below.
    if (filter.gain == 1)
        return 1;
    if (filter.frequency == 0)
        return 0;
    const double g = filter.gain;
    const double c = cosineAt(filter);
    // Each pole has the power gain g at the reference, so the pair has the amplitude gain g. For g
    // = 0.25 at a quarter of the sample rate, c is 0, the root 0.661 and the result about 0.549.
    const double root = std::sqrt((2 * (1 - c) - (1 - c * c) * g) * g);
    return static_cast<float>(1 - (1 - c * g - root) / (1 - g));
}

float highPassCoefficient(const InputFilterSettings& filter) {
    // At frequency 0 with gain 0 the formula would come to 0 / 0.
    if (filter.gain == 1 || filter.frequency == 0)
        return 1;
    const double power = double{filter.gain} * filter.gain;
    const double c = cosineAt(filter);
    // The pole p solves a p^2 + 2 b p + a = 0. Its two solutions multiply to 1, and the one inside
    // the unit circle is taken. Gain 0.5 at a quarter of the rate gives a = -0.5, b = -1, p =
    // -0.268 and a result of 0.366.
    const double a = 2 * power + c - 1;
    const double b = c - 2 * c * power - 1;
    const double pole = a / (std::sqrt(std::max(b * b - a * a, 0.0)) - b);  // the form that holds for a = 0
    return static_cast<float>(pole * 0.5 + 0.5);
}

}  // namespace

void ReverbInputStage::SetParams(const ReverbSettings& settings, bool reset) {
    gain_.target = settings.inputGain;
    lowPass_.kTarget = lowPassCoefficient(settings.lowPass);
    highPass_.gTarget = highPassCoefficient(settings.highPass);
    if (!reset)
        return;

    gain_.current = gain_.target;
    lowPass_.k = lowPass_.kTarget;
    highPass_.g = highPass_.gTarget;
    // At 0 the pole lies on the unit circle, so an old history would not die away.
    if (lowPass_.k == 0)
        lowPass_.clearHistory();
    if (highPass_.g == 0)
        highPass_.clearHistory();
}

void ReverbInputStage::WriteInput(ReverbDelayLine& line, const float* in, bool hasInput, uint32_t n) {
    line.forEachPiece(line.position, n, [&](float* piece, uint32_t done, uint32_t count) {
        if (hasInput)
            gain_.Apply(piece, in + done, count);
        else
            dsp_buffer_clear(piece, count);
        // The first silent block still runs the filters, to let their history ring out; later ones
        // skip them.
        if (hasInput || hadInput_) {
            g_pHspSystem->ProcessLowpass2GlideInPlace(piece, count, lowPass_);
            g_pHspSystem->ProcessHighpass1GlideInPlace(piece, count, highPass_);
        }
        // The ramp runs on across the line's wrap: if 32 of 128 frames came before it, the second
        // piece starts at 0.25.
        if (hasInput && !hadInput_)
            g_pHspSystem->ScaleRampInPlace(piece, count, static_cast<float>(done) / n, 1.0f / n);
    });
    line.advance(n);
    if (!hasInput)
        Clear();
    hadInput_ = hasInput;
}

void ReverbInputStage::Clear() {
    lowPass_.clearHistory();
    highPass_.clearHistory();
}

}  // namespace qvapo
