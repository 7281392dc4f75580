#pragma once

#include <cstddef>
#include <vector>

// The plug-in graph's transform: a split-radix FFT of real samples, in place, for any power of two from 2 on.
//
// The spectrum X(k) = the sum of x(t) exp(-2 pi i k t / n) is packed into the same n values: the real part of
// bin k is value k, up to n/2, and its imaginary part is value n - k. Bins 0 and n/2 are real.
// Nothing here allocates but the table's constructor.

namespace qvapo {

/// The cosine and sine of 2 pi i / n, for i up to n/2 + 1.
struct Twiddles {
    const float* cosine = nullptr;
    const float* sine = nullptr;
};

/// Three quarters of a turn of the sine, in which the cosine starts a quarter in. Constant once built.
class CCosineSineTable {
public:
    explicit CCosineSineTable(size_t length);

    size_t length() const { return length_; }
    Twiddles twiddles() const { return {values_.data() + length_ / 4, values_.data()}; }

private:
    size_t length_;
    std::vector<float> values_;
};

/// `order` is log2 n, and the twiddles are those of length n. No scaling.
void RealFftForward(float* x, size_t n, unsigned order, Twiddles twiddles);

/// Gives n times the samples that have this spectrum.
void RealFftInverse(float* x, size_t n, unsigned order, Twiddles twiddles);

void BitReverseReorder(float* x, size_t n);

/// The two-point butterflies of the split-radix decomposition.
void RealFftRadix2Pass(float* x, size_t n);

struct SpectralBin {
    float re = 0;
    float im = 0;
};

/// Any bin of a packed spectrum: those above n/2 are the conjugates of those below.
inline SpectralBin packedBin(const float* spectrum, size_t n, size_t k) {
    k &= n - 1;
    if (k == 0 || k == n / 2)
        return {spectrum[k], 0};
    return k < n / 2 ? SpectralBin{spectrum[k], spectrum[n - k]} : SpectralBin{spectrum[n - k], -spectrum[k]};
}

}  // namespace qvapo
