#include "DSP/Primitives/Fft.h"

#include "DSP/Primitives/Float4.h"

// The passes take their input in natural order, so all butterflies of a group share one twiddle and run four
// abreast. Two passes are made per trip through memory. Each lane rounds as a plain radix-2 loop would.

namespace qvapo {
namespace {

enum class Direction { Forward, Inverse };

constexpr size_t kTableSize = dsp_fft_table::extent;

/// Below this many points there is no 4 x 4 tile to work on.
constexpr size_t kTilePoints = 16;

template <class T>
struct Complex {
    T re;
    T im;
};

template <class T>
Complex(T, T) -> Complex<T>;

/// Both negated, as in the tables.
template <class T>
struct Twiddle {
    T sine;
    T cosine;
};

using Tile = std::array<Float4, 4>;

Tile transposed(Tile rows) {
    _MM_TRANSPOSE4_PS(rows[0], rows[1], rows[2], rows[3]);
    return rows;
}

Tile loadTile(const float* first, size_t rowDistance) {
    return {load4(first), load4(first + rowDistance), load4(first + 2 * rowDistance),
            load4(first + 3 * rowDistance)};
}

void storeTile(float* first, size_t rowDistance, const Tile& rows) {
    for (size_t row = 0; row < rows.size(); ++row)
        store4(first + row * rowDistance, rows[row]);
}

/// The index that follows `index` when `size` of them are counted in bit-reversed order.
size_t nextReversed(size_t index, size_t size) { return g_fftBitrevNext[g_fftMaxSize - size + index]; }

// ---- Butterflies

/// Group g of any pass turns by the table entry whose index is g with its bits reversed.
size_t entryOfGroup(size_t group) { return g_fftBitrev[2 * group]; }

Twiddle<float> twiddleAt(const dsp_fft_table_set& tables, size_t entry) {
    return {tables.sine[entry], tables.cosine[entry]};
}

Twiddle<Float4> twiddlesAt(const dsp_fft_table_set& tables, size_t a, size_t b, size_t c, size_t d) {
    return {Float4{tables.sine[a], tables.sine[b], tables.sine[c], tables.sine[d]},
            Float4{tables.cosine[a], tables.cosine[b], tables.cosine[c], tables.cosine[d]}};
}

/// An odd group turns a quarter turn further than the even one before it.
template <class T>
Twiddle<T> quarterTurnOn(Twiddle<T> w) {
    return {w.cosine, -w.sine};
}

template <Direction D, class T, class W>
void butterfly(T& topRe, T& topIm, T& bottomRe, T& bottomIm, Twiddle<W> w) {
    const Complex<T> turned =
        D == Direction::Forward
            ? Complex<T>{w.cosine * bottomRe + w.sine * bottomIm, w.cosine * bottomIm - w.sine * bottomRe}
            : Complex<T>{w.cosine * bottomRe - w.sine * bottomIm, w.cosine * bottomIm + w.sine * bottomRe};
    bottomRe = topRe + turned.re;
    bottomIm = topIm + turned.im;
    topRe -= turned.re;
    topIm -= turned.im;
}

/// Two passes over the four quarters of a group: one butterfly of the group, then one of each of its halves.
template <Direction D, class W>
[[gnu::always_inline]] inline void twoButterflies(Tile& re, Tile& im, Twiddle<W> whole,
                                                  Twiddle<W> firstHalf) {
    butterfly<D>(re[0], im[0], re[2], im[2], whole);
    butterfly<D>(re[1], im[1], re[3], im[3], whole);
    butterfly<D>(re[0], im[0], re[1], im[1], firstHalf);
    butterfly<D>(re[2], im[2], re[3], im[3], quarterTurnOn(firstHalf));
}

template <Direction D>
void onePass(float* re, float* im, const dsp_fft_table_set& tables, size_t span, size_t m) {
    const size_t half = span / 2;
    for (size_t top = 0, group = 0; top < m; top += span, ++group) {
        const Twiddle<float> w = twiddleAt(tables, entryOfGroup(group));
        forEachSample(half, [=](auto at) {
            Complex upper{at.load(re + top), at.load(im + top)};
            Complex lower{at.load(re + top + half), at.load(im + top + half)};
            butterfly<D>(upper.re, upper.im, lower.re, lower.im, w);
            at.store(re + top, upper.re);
            at.store(im + top, upper.im);
            at.store(re + top + half, lower.re);
            at.store(im + top + half, lower.im);
        });
    }
}

template <Direction D>
void twoPasses(float* re, float* im, const dsp_fft_table_set& tables, size_t span, size_t m) {
    const size_t quarter = span / 4;
    for (size_t top = 0, group = 0; top < m; top += span, ++group) {
        const size_t entry = entryOfGroup(group);
        const Twiddle<float> whole = twiddleAt(tables, entry);
        const Twiddle<float> firstHalf = twiddleAt(tables, entry / 2);
        for (size_t i = top; i < top + quarter; i += 4) {
            Tile tileRe = loadTile(re + i, quarter);
            Tile tileIm = loadTile(im + i, quarter);
            twoButterflies<D>(tileRe, tileIm, whole, firstHalf);
            storeTile(re + i, quarter, tileRe);
            storeTile(im + i, quarter, tileIm);
        }
    }
}

/// By now a group is only four points long, so each lane takes a group of its own.
template <Direction D>
void lastTwoPasses(float* re, float* im, const dsp_fft_table_set& tables, size_t m) {
    const auto fourGroups = [&](size_t entry, size_t step) {
        return twiddlesAt(tables, entry, entry + 2 * step, entry + step, entry + 3 * step);
    };
    for (size_t i = 0; i < m; i += kTilePoints) {
        const size_t entry = entryOfGroup(i / 4);
        Tile tileRe = transposed(loadTile(re + i, 4));
        Tile tileIm = transposed(loadTile(im + i, 4));
        twoButterflies<D>(tileRe, tileIm, fourGroups(entry, kTableSize / 4),
                          fourGroups(entry / 2, kTableSize / 8));
        storeTile(re + i, 4, transposed(tileRe));
        storeTile(im + i, 4, transposed(tileIm));
    }
}

template <Direction D>
void butterflies(float* re, float* im, dsp_fft_table_set tables, size_t m) {
    size_t span = m;
    if (m < kTilePoints) {
        for (; span > 1; span /= 2)
            onePass<D>(re, im, tables, span, m);
        return;
    }
    if (dsp_log2(m) % 2 != 0) {
        onePass<D>(re, im, tables, span, m);
        span /= 2;
    }
    for (; span > 4; span /= 4)
        twoPasses<D>(re, im, tables, span, m);
    lastTwoPasses<D>(re, im, tables, m);
}

// ---- Reordering

/// Reversing an index exchanges its top two bits with its bottom two, reversed. For the sixteen points that
/// share the bits in between, that is a transposition with the two middle rows exchanged before and after.
Tile withEndBitsReversed(const Tile& rows) {
    const Tile columns = transposed({rows[0], rows[2], rows[1], rows[3]});
    return {columns[0], columns[2], columns[1], columns[3]};
}

/// Moves points (or tiles) in mirrored pairs, so that `out` may be `in`.
void reorder(float* out, const float* in, size_t m) {
    if (m < kTilePoints) {
        for (size_t i = 0, mirror = 0; i < m; ++i, mirror = nextReversed(mirror, m)) {
            if (mirror >= i) {
                const float point = in[i];
                out[i] = in[mirror];
                out[mirror] = point;
            }
        }
        return;
    }
    const size_t tiles = m / kTilePoints;
    const size_t rowDistance = m / 4;
    for (size_t i = 0, mirror = 0; i < tiles; ++i, mirror = nextReversed(mirror, tiles)) {
        if (mirror >= i) {
            const Tile tile = withEndBitsReversed(loadTile(in + 4 * i, rowDistance));
            storeTile(out + 4 * i, rowDistance, withEndBitsReversed(loadTile(in + 4 * mirror, rowDistance)));
            storeTile(out + 4 * mirror, rowDistance, tile);
        }
    }
}

// ---- Between the complex transform and the real one

/// Bins k and m - k together hold bin k of the even samples and of the odd ones.
template <Direction D, class T>
void untanglePair(Complex<T>& low, Complex<T>& high, Twiddle<T> w) {
    const T cosine = D == Direction::Forward ? w.cosine : -w.cosine;
    const Complex<T> even{high.re + low.re, low.im - high.im};
    const Complex<T> odd{low.im + high.im, low.re - high.re};
    low = {0.5f * (even.re + odd.im * w.sine - cosine * odd.re),
           0.5f * (even.im + odd.im * cosine + w.sine * odd.re)};
    high = {0.5f * (even.re - odd.im * w.sine + cosine * odd.re),
            0.5f * (odd.im * cosine - even.im + w.sine * odd.re)};
}

template <Direction D>
void untangle(float* re, float* im, dsp_fft_table_set tables, size_t m) {
    constexpr float kEdgeGain = D == Direction::Forward ? 1.0f : 0.5f;
    const Complex<float> edge{re[0], im[0]};
    re[0] = kEdgeGain * (edge.re + edge.im);
    im[0] = kEdgeGain * (edge.re - edge.im);

    const size_t step = kTableSize / m;
    size_t k = 1;
    for (; k + 4 <= m / 2; k += 4) {
        const size_t mirror = m - k - 3;
        Complex low{load4(re + k), load4(im + k)};
        Complex high{reversed(load4(re + mirror)), reversed(load4(im + mirror))};
        untanglePair<D>(low, high,
                        twiddlesAt(tables, k * step, (k + 1) * step, (k + 2) * step, (k + 3) * step));
        store4(re + k, low.re);
        store4(im + k, low.im);
        store4(re + mirror, reversed(high.re));
        store4(im + mirror, reversed(high.im));
    }
    for (; k < m / 2; ++k) {
        Complex low{re[k], im[k]};
        Complex high{re[m - k], im[m - k]};
        untanglePair<D>(low, high, twiddleAt(tables, k * step));
        re[k] = low.re;
        im[k] = low.im;
        re[m - k] = high.re;
        im[m - k] = high.im;
    }
    im[m / 2] = -im[m / 2];
}

}  // namespace

void dsp_rfft_forward(float* outRe, float* outIm, float* inRe, float* inIm, int* exponent, size_t n) {
    dsp_cfft_forward(outRe, outIm, inRe, inIm, exponent, n / 2);
    dsp_rfft_forward_finish(outRe, outIm, g_fftTableSet, n / 2);
}

void dsp_rfft_inverse(float* outRe, float* outIm, float* inRe, float* inIm, int* exponent, size_t n) {
    dsp_fft_init_tables();
    dsp_rfft_inverse_prepare(inRe, inIm, g_fftTableSet, n / 2);
    dsp_cfft_inverse(outRe, outIm, inRe, inIm, exponent, n / 2);
}

void dsp_cfft_forward(float* outRe, float* outIm, float* inRe, float* inIm, int* exponent, size_t m) {
    dsp_fft_init_tables();
    dsp_fft_butterflies_forward(inRe, inIm, g_fftTableSet, exponent, m);
    dsp_bitrev_permute_copy(outRe, outIm, inRe, inIm, m);
}

void dsp_cfft_inverse(float* outRe, float* outIm, float* inRe, float* inIm, int* exponent, size_t m) {
    dsp_fft_init_tables();
    dsp_fft_butterflies_inverse(inRe, inIm, g_fftTableSet, exponent, m);
    dsp_bitrev_permute_copy(outRe, outIm, inRe, inIm, m);
}

void dsp_deinterleave_complex(float* re, float* im, const float* in, size_t n) {
    for (size_t i = 0; i < n / 2; ++i) {
        re[i] = in[2 * i];
        im[i] = in[2 * i + 1];
    }
}

void dsp_interleave_complex_scaled(float* out, const float* re, const float* im, float gain, size_t n) {
    // From the top down, so that an output on top of an input overwrites only what has been read.
    size_t i = n / 2;
    while (i % 4 != 0) {
        --i;
        const Complex pair{re[i] * gain, im[i] * gain};
        out[2 * i] = pair.re;
        out[2 * i + 1] = pair.im;
    }
    while (i != 0) {
        i -= 4;
        const Complex pairs{load4(re + i) * gain, load4(im + i) * gain};
        store4(out + 2 * i, _mm_unpacklo_ps(pairs.re, pairs.im));
        store4(out + 2 * i + 4, _mm_unpackhi_ps(pairs.re, pairs.im));
    }
}

void dsp_interleave_complex_x2(float* out, const float* re, const float* im, size_t n) {
    dsp_interleave_complex_scaled(out, re, im, 2.0f, n);
}

void dsp_fft_butterflies_forward(float* re, float* im, const dsp_fft_table_set& tables, int* /*exponent*/,
                                 size_t m) {
    butterflies<Direction::Forward>(re, im, tables, m);
}

void dsp_fft_butterflies_inverse(float* re, float* im, const dsp_fft_table_set& tables, int* exponent,
                                 size_t m) {
    butterflies<Direction::Inverse>(re, im, tables, m);
    if (exponent)
        *exponent -= static_cast<int>(dsp_log2(m));
}

void dsp_bitrev_permute_inplace(float* re, float* im, size_t m) {
    dsp_bitrev_permute_copy(re, im, re, im, m);
}

void dsp_bitrev_permute_copy(float* outRe, float* outIm, const float* re, const float* im, size_t m) {
    reorder(outRe, re, m);
    reorder(outIm, im, m);
}

void dsp_rfft_forward_finish(float* re, float* im, const dsp_fft_table_set& tables, size_t m) {
    untangle<Direction::Forward>(re, im, tables, m);
}

void dsp_rfft_inverse_prepare(float* re, float* im, const dsp_fft_table_set& tables, size_t m) {
    untangle<Direction::Inverse>(re, im, tables, m);
}

}  // namespace qvapo
