#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The recursive filter that every loop of the reverb runs through.

namespace qvapo {

/// The most frames that the reverb takes at a time.
inline constexpr uint32_t kReverbBlockFrames = 128;

struct alignas(16) ReverbBlock : std::array<float, kReverbBlockFrames> {};

/// gain (b0 + b1 z^-1 + b2 z^-2) / (1 - a1 z^-1 - a2 z^-2).
struct ReverbFilterCoeffs {
    float gain = 0;
    float a1 = 0;
    float a2 = 0;
    float b0 = 0;
    float b1 = 0;
    float b2 = 0;

    bool operator==(const ReverbFilterCoeffs&) const = default;
};

/// The history of a direct-form-II section, plus 1. A signal that dies away is lost in the rounding of that
/// bias long before it could turn denormal.
struct ReverbFilterState {
    float s0 = 1;
    float s1 = 1;
};

/// A set of kernels. It has no data, so one constant object serves every reverb on every thread.
class CReverbFns {
public:
    /// Whether the lines of the tank are to go through FilterFourLanes() together.
    virtual bool UsesSSE() const { return false; }

    /// The filter without its gain. `out` may be `in`.
    virtual void FilterBlock(float* out, const float* in, const ReverbFilterCoeffs& coeffs,
                             ReverbFilterState& state, uint32_t n) const;
};

class CReverbFnsSSE final : public CReverbFns {
public:
    bool UsesSSE() const override { return true; }
};

/// The two give the same samples. Every build requires SSE2, so the plain set is only the reference.
inline constexpr CReverbFns kPlainReverbKernels;
inline constexpr CReverbFnsSSE kReverbKernels;

/// The base of whatever filters.
class CReverbDspProcessor {
protected:
    explicit CReverbDspProcessor(const CReverbFns& kernels = kReverbKernels) : kernels_(&kernels) {}

    const CReverbFns* kernels_;
};

inline void ReverbFilterBlock(const ReverbFilterCoeffs& coeffs, ReverbFilterState& state, const float* in,
                              float* out, uint32_t n) {
    kReverbKernels.FilterBlock(out, in, coeffs, state, n);
}

inline constexpr size_t kReverbLanes = 4;
using ReverbLanes = std::array<ReverbBlock, kReverbLanes>;

/// Four filters side by side, each with its gain, in the time of one. `n` is a multiple of 4, and `out` may
/// be `in`.
void FilterFourLanes(ReverbLanes& out, const ReverbLanes& in,
                     const std::array<ReverbFilterState*, kReverbLanes>& states,
                     const std::array<const ReverbFilterCoeffs*, kReverbLanes>& coeffs, uint32_t n);

}  // namespace qvapo
