#pragma once

#include "DSP/LumoDSP/Spatial/Surround3d/Common.h"
#include "DSP/Primitives/SplitSpectrum.h"

// The upmix kernel's view of a spectrum: bands about a twentieth of an octave wide, what a pair of channels
// holds in each, and the way from gains per band back to the bins.

namespace qvapo {

inline constexpr size_t kSurround3dMaxBands = 92;

using surround3d_band_row = std::array<float, kSurround3dMaxBands>;

/// One gain for each bin from DC to Nyquist.
using surround3d_bin_gains = std::array<float, surround3d::kMaxPeriod + 1>;

/// Packed as in Fft.h.
using surround3d_spectrum = SplitSpectrum<surround3d::kMaxPeriod>;

struct surround3d_bands {
    size_t count = 0;
    size_t bins = 0;  ///< of a packed spectrum; the Nyquist bin comes on top, in the last band
    float binsPerHz = 0.0f;
    std::array<uint16_t, kSurround3dMaxBands + 1> start{};  ///< each band ends where the next one starts
};

struct surround3d_band_sums {
    surround3d_band_row re{};
    surround3d_band_row im{};
};

/// What is known about a pair of channels, band by band. Arrays of two hold left and right.
struct surround3d_pair_analysis {
    std::array<surround3d_band_sums, 2> sums{};
    std::array<surround3d_band_row, 2> power{};  ///< smoothed, like the two cross terms
    surround3d_band_row inPhase{};
    surround3d_band_row quadrature{};
    std::array<surround3d_band_row, 2> ambience{};  ///< the share of the amplitude that is diffuse, 0 to 1
    std::array<surround3d_band_row, 2> direct{};    ///< the amplitude of the rest
};

/// A gain that is level below one frequency and above another, and linear in dB per octave between.
struct surround3d_slope {
    float lowHz;
    float lowDb;
    float highHz;
    float highDb;
};

void surround3d_kernel_band_layout(surround3d_bands& bands, size_t period, uint32_t sampleRate);
void surround3d_kernel_band_curve(surround3d_band_row& curve, const surround3d_bands& bands,
                                  const surround3d_slope& slope);

// ---- The analysis of a pair, in this order

void surround3d_kernel_band_sum(surround3d_band_sums& sums, const surround3d_spectrum& spectrum,
                                const surround3d_bands& bands);
void surround3d_kernel_band_stats(surround3d_pair_analysis& pair, size_t bandCount);

/// `rise` and `fall` are the shares of the old estimate that remain when the new one is higher or lower.
void surround3d_kernel_ambience(surround3d_pair_analysis& pair, size_t bandCount, float rise, float fall);
void surround3d_kernel_direct_magnitude(surround3d_pair_analysis& pair, size_t bandCount);

// ---- Gains per band

/// The steered direct sound at one gain and the ambience at another.
surround3d_band_row surround3d_kernel_gain_blend(const surround3d_band_row& steering,
                                                 const surround3d_band_row& ambience, float directGain,
                                                 float ambienceGain);

/// The same with an ambience gain that is lowered by `cut` times a curve.
surround3d_band_row surround3d_kernel_gain_mix(const surround3d_band_row& steering,
                                               const surround3d_band_row& ambience,
                                               const surround3d_band_row& curve, float directGain,
                                               float ambienceGain, float cut);

/// The ambience alone, shaped by a curve, on top of a constant.
surround3d_band_row surround3d_kernel_gain_affine(const surround3d_band_row& ambience,
                                                  const surround3d_band_row& curve, float gain, float offset);

/// Spreads the gains over the bins, softening the step at each edge of a band wider than one bin.
void surround3d_kernel_bands_to_bins(surround3d_bin_gains& binGains, const surround3d_band_row& gains,
                                     const surround3d_bands& bands);

// ---- out = gains x in and out += gains x in, and the same with the conjugate of `in`

void surround3d_kernel_spec_set(surround3d_spectrum& out, const surround3d_spectrum& in,
                                const surround3d_bin_gains& gains, size_t bins);
void surround3d_kernel_spec_add(surround3d_spectrum& out, const surround3d_spectrum& in,
                                const surround3d_bin_gains& gains, size_t bins);
void surround3d_kernel_spec_set_conj(surround3d_spectrum& out, const surround3d_spectrum& in,
                                     const surround3d_bin_gains& gains, size_t bins);
void surround3d_kernel_spec_add_conj(surround3d_spectrum& out, const surround3d_spectrum& in,
                                     const surround3d_bin_gains& gains, size_t bins);

}  // namespace qvapo
