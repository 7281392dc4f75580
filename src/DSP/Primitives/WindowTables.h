#pragma once

#include <cstddef>

namespace qvapo {

/// The falling half of a symmetric window of `length` samples: entries 0 (the peak) to length / 2 (the edge).
/// A shorter frame takes every (length / frame size)th entry.
struct dsp_window {
    const float* table;
    size_t length;
};

/// cos(pi i / length), which makes the sine window: applied in analysis and again in synthesis, frames that
/// overlap by half add up to one. Like the tables below, each ends with one further 0.
extern const dsp_window kCosineWindow512;
extern const dsp_window kCosineWindow1024;
extern const dsp_window kCosineWindow2048;

/// The square of that, which makes the periodic Hann window.
extern const dsp_window kSquaredCosineWindow256;
extern const dsp_window kSquaredCosineWindow512;

}  // namespace qvapo
