/*
 * Reduces packed spectra to bands, estimates how much of a channel pair is diffuse in each, and
 * applies band gains to the bins. The band layout comes first, since the sums, curves and bin
 * gains all rely on its edges. For each block, both channels are summed before the statistics, the
 * ambience estimate and the direct magnitudes, which pass their results on through the pair
 * analysis. The gain functions combine those with steering and curves, and the result is spread
 * over the bins before a spectrum is multiplied by it.
 */
#include "DSP/LumoDSP/Spatial/Surround3d/Bands.h"

#include <cmath>

#include "DSP/Primitives/Float4.h"

namespace qvapo {
namespace {

// If either channel is below this, both count as having no ambience. That also keeps the division
// by the power away from zero.
constexpr float kSilentPower = 1e-7f;

/// Keeps an estimate that decays from ever becoming denormal.
constexpr float kAmbienceFloor = 1e-7f;

// Averaging over time is what makes ambience measurable: for a single block the cross term always
// equals the geometric mean of the powers, so nothing would look diffuse. From 0, a steady 1 gives
// 0.7, 0.91, 0.973.
float smoothed(float old, float latest) { return 0.3f * old + 0.7f * latest; }

/// The power that both channels hold without it being correlated: the smaller eigenvalue of their covariance.
float diffusePower(float left, float right, float inPhase, float quadrature) {
    // So short an average finds a coherence of up to 0.7 in independent noise; only the rest counts.
    const float cross = std::sqrt(inPhase * inPhase + quadrature * quadrature);
    // Stretches the range from 0.7 to 1 over 0 to 1. With both powers at 1, a cross term of 0.7
    // gives 0, 0.85 gives 0.5 and 1 gives 1.
    const float coherent = std::max(0.0f, 3.3333333f * cross - 2.3333333f * std::sqrt(left * right));
    // With powers of 4 and 1 and nothing coherent, this is (5 - 3) / 2 = 1, the weaker channel's
    // power. Two equal, fully coherent channels give 0.
    return (left + right - std::sqrt(4.0f * coherent * coherent + (left - right) * (left - right))) / 2.0f;
}

template <class Gain>
surround3d_band_row eachBand(Gain gain) {
    // The row starts uninitialised, so it is filled to its end, including entries past the bands
    // in use.
    surround3d_band_row row;
    for (size_t band = 0; band < row.size(); ++band)
        row[band] = gain(band);
    return row;
}

template <bool Accumulate, bool Conjugate>
void applyGains(surround3d_spectrum& out, const surround3d_spectrum& in, const surround3d_bin_gains& gains,
                size_t bins) {
    // `im[0]` holds the real Nyquist value, not an imaginary part of DC. It is worked out before
    // the loop overwrites that place, and stored after it. Being real, it keeps its sign under
    // conjugation.
    const float nyquist = (Accumulate ? out.im[0] : 0.0f) + gains[bins] * in.im[0];
    forEachSample(bins, [outRe = out.re.data(), outIm = out.im.data(), inRe = in.re.data(),
                         inIm = in.im.data(), gain = gains.data()](auto at) {
        auto re = at.load(gain) * at.load(inRe);
        auto im = at.load(gain) * at.load(inIm);
        if constexpr (Conjugate)
            im = -im;
        if constexpr (Accumulate) {
            re += at.load(outRe);
            im += at.load(outIm);
        }
        at.store(outRe, re);
        at.store(outIm, im);
    });
    out.im[0] = nyquist;
}

}  // namespace

void surround3d_kernel_band_layout(surround3d_bands& bands, size_t period, uint32_t sampleRate) {
    constexpr float kRelativeWidth = 0.0378f;
    constexpr float kLeastWidthHz = 8.645f;
    bands = {.bins = period, .binsPerHz = static_cast<float>(2 * period) / static_cast<float>(sampleRate)};

    for (size_t start = 0; bands.count + 1 < kSurround3dMaxBands;) {
        // Rounding up makes each band at least one bin wide. With a period of 1024 at 48 kHz, the
        // constant part is 0.37 bins: bands are single bins up to bin 16, and the next one covers
        // bins 17 and 18.
        start += static_cast<size_t>(
            std::ceil(kRelativeWidth * static_cast<float>(start) + kLeastWidthHz * bands.binsPerHz));
        if (start > period)
            break;
        bands.start[++bands.count] = static_cast<uint16_t>(start);
    }
    // The loop leaves room for this last band, which takes everything up to and including the
    // Nyquist bin at index `period`, also when the band limit ended the loop early.
    bands.start[++bands.count] = static_cast<uint16_t>(period + 1);
}

void surround3d_kernel_band_curve(surround3d_band_row& curve, const surround3d_bands& bands,
                                  const surround3d_slope& slope) {
    const float lowBin = slope.lowHz * bands.binsPerHz;
    const float highBin = slope.highHz * bands.binsPerHz;
    const float lowGain = dsp_db_to_linear(slope.lowDb);
    // The ratio of two dB figures serves as a power of frequency. From 0 dB at 1 kHz to -12 dB at
    // 4 kHz it is about -1, so 2 kHz gets a gain near 0.5. The two frequencies must be positive
    // and differ.
    const float exponent = (slope.highDb - slope.lowDb) / dsp_linear_to_db(highBin / lowBin);
    for (size_t band = 0; band < bands.count; ++band) {
        const int start = bands.start[band];
        const int centre = start + (bands.start[band + 1] - start) / 2;
        if (static_cast<float>(start) <= lowBin)
            curve[band] = lowGain;
        else if (static_cast<float>(start) >= highBin)
            curve[band] = dsp_db_to_linear(slope.highDb);
        else
            curve[band] = lowGain * std::pow(static_cast<float>(centre) / lowBin, exponent);
    }
}

void surround3d_kernel_band_sum(surround3d_band_sums& sums, const surround3d_spectrum& spectrum,
                                const surround3d_bands& bands) {
    for (size_t band = 0; band < bands.count; ++band) {
        // The last band's end lies one past the Nyquist bin, which has no slot of its own in the
        // packed arrays, so the loop stops at `bins` and the value is added below.
        const size_t end = std::min<size_t>(bands.start[band + 1], bands.bins);
        float re = 0.0f;
        float im = 0.0f;
        for (size_t bin = bands.start[band]; bin < end; ++bin) {
            re += spectrum.re[bin];
            im += spectrum.im[bin];
        }
        sums.re[band] = re;
        sums.im[band] = im;
    }
    // The first band is DC alone, and the place of its imaginary part holds the Nyquist value.
    sums.im[0] = 0.0f;
    sums.re[bands.count - 1] += spectrum.im[0];
}

void surround3d_kernel_band_stats(surround3d_pair_analysis& pair, size_t bandCount) {
    const auto& [left, right] = pair.sums;
    for (size_t b = 0; b < bandCount; ++b) {
        pair.power[0][b] = smoothed(pair.power[0][b], left.re[b] * left.re[b] + left.im[b] * left.im[b]);
        pair.power[1][b] = smoothed(pair.power[1][b], right.re[b] * right.re[b] + right.im[b] * right.im[b]);
        pair.inPhase[b] = smoothed(pair.inPhase[b], left.re[b] * right.re[b] + left.im[b] * right.im[b]);
        // Together with `inPhase` this gives a cross term whose size ignores phase: a steady 90
        // degree shift between the channels moves it from one to the other and does not count as
        // ambience.
        pair.quadrature[b] =
            smoothed(pair.quadrature[b], left.re[b] * right.im[b] - left.im[b] * right.re[b]);
    }
}

void surround3d_kernel_ambience(surround3d_pair_analysis& pair, size_t bandCount, float rise, float fall) {
    for (size_t band = 0; band < bandCount; ++band) {
        const float left = pair.power[0][band];
        const float right = pair.power[1][band];
        const float diffuse = left < kSilentPower || right < kSilentPower
                                  ? 0.0f
                                  : diffusePower(left, right, pair.inPhase[band], pair.quadrature[band]);
        for (size_t side = 0; side < 2; ++side) {
            // Beside a far louder channel, rounding can make the diffuse power exceed the whole.
            const float share =
                diffuse > 0.0f ? std::min(std::sqrt(diffuse / pair.power[side][band]), 1.0f) : 0.0f;
            // The share is one of amplitude, hence the root above: a diffuse power of 1 is 0.5 of
            // a channel with power 4. With an old value of 0.2, a share of 1 and a `rise` of 0.9,
            // the estimate moves to 0.28.
            float& ambience = pair.ambience[side][band];
            ambience = (ambience - share) * (ambience <= share ? rise : fall) + share + kAmbienceFloor;
        }
    }
}

void surround3d_kernel_direct_magnitude(surround3d_pair_analysis& pair, size_t bandCount) {
    for (size_t side = 0; side < 2; ++side) {
        const surround3d_band_sums& sums = pair.sums[side];
        for (size_t b = 0; b < bandCount; ++b) {
            const float magnitude = std::sqrt(sums.re[b] * sums.re[b] + sums.im[b] * sums.im[b]);
            // The floor added to the ambience can lift it slightly above 1, so the direct part is
            // held at 0 or more.
            pair.direct[side][b] = magnitude * std::max(1.0f - pair.ambience[side][b], 0.0f);
        }
    }
}

surround3d_band_row surround3d_kernel_gain_blend(const surround3d_band_row& steering,
                                                 const surround3d_band_row& ambience, float directGain,
                                                 float ambienceGain) {
    return eachBand([&](size_t b) {
        // A crossfade by ambience: at 0.25, with steering 0.8, direct gain 1 and ambience gain
        // 0.5, it gives 0.75 x 0.8 + 0.25 x 0.5 = 0.725.
        return (1.0f - ambience[b]) * directGain * steering[b] + ambience[b] * ambienceGain;
    });
}

surround3d_band_row surround3d_kernel_gain_mix(const surround3d_band_row& steering,
                                               const surround3d_band_row& ambience,
                                               const surround3d_band_row& curve, float directGain,
                                               float ambienceGain, float cut) {
    return eachBand([&](size_t b) {
        return (ambienceGain - cut * curve[b]) * ambience[b] +
               (1.0f - ambience[b]) * directGain * steering[b];
    });
}

surround3d_band_row surround3d_kernel_gain_affine(const surround3d_band_row& ambience,
                                                  const surround3d_band_row& curve, float gain,
                                                  float offset) {
    return eachBand([&](size_t b) { return gain * ambience[b] * curve[b] + offset; });
}

// Between two wide bands with gains 1 and 0, the bins at the edge get 0.75 and 0.25. Bands of one
// bin keep their exact gain. The Nyquist bin gets a gain too, which the spectrum functions read at
// index `bins`.
void surround3d_kernel_bands_to_bins(surround3d_bin_gains& binGains, const surround3d_band_row& gains,
                                     const surround3d_bands& bands) {
    const auto edge = [&](size_t band, size_t neighbour) {
        return 0.75f * gains[band] + 0.25f * gains[neighbour];
    };
    for (size_t band = 0; band < bands.count; ++band) {
        const size_t first = bands.start[band];
        const size_t last = bands.start[band + 1] - 1;
        if (first == last) {
            binGains[first] = gains[band];
            continue;
        }
        // Band 0 has no lower neighbour, so it has to be the single DC bin that the branch above
        // handles.
        binGains[first] = edge(band, band - 1);
        std::fill(&binGains[first + 1], &binGains[last], gains[band]);
        binGains[last] = band + 1 < bands.count ? edge(band, band + 1) : gains[band];
    }
}

void surround3d_kernel_spec_set(surround3d_spectrum& out, const surround3d_spectrum& in,
                                const surround3d_bin_gains& gains, size_t bins) {
    applyGains<false, false>(out, in, gains, bins);
}

void surround3d_kernel_spec_add(surround3d_spectrum& out, const surround3d_spectrum& in,
                                const surround3d_bin_gains& gains, size_t bins) {
    applyGains<true, false>(out, in, gains, bins);
}

// For the spectrum of a real block, conjugation amounts to reversing the block in time,
// circularly.
void surround3d_kernel_spec_set_conj(surround3d_spectrum& out, const surround3d_spectrum& in,
                                     const surround3d_bin_gains& gains, size_t bins) {
    applyGains<false, true>(out, in, gains, bins);
}

void surround3d_kernel_spec_add_conj(surround3d_spectrum& out, const surround3d_spectrum& in,
                                     const surround3d_bin_gains& gains, size_t bins) {
    applyGains<true, true>(out, in, gains, bins);
}

}  // namespace qvapo
