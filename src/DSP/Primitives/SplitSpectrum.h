#pragma once

#include <array>
#include <cstddef>

namespace qvapo {

/// Room for a half-spectrum, packed as in Fft.h: entry 0 holds DC in `re` and the Nyquist frequency in `im`.
/// Shorter frames use the start of both arrays.
template <size_t Bins>
struct SplitSpectrum {
    std::array<float, Bins> re{};
    std::array<float, Bins> im{};
};

}  // namespace qvapo
