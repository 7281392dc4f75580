#include "DSP/LumoDSP/Utility/GsSrcTables.h"

#include <numeric>

#include "DSP/Primitives/WindowedSinc.h"

namespace qvapo {
namespace {

/// A Kaiser-windowed sinc that spans `Taps` input samples, sampled `Phases` times in each.
template <uint32_t Taps, uint32_t Phases>
class LowPass {
public:
    LowPass(double sampleRate, double cutoffHz, double dcGain) {
        constexpr double kBeta = 4;  // a narrow transition counts for more here than a deep stop band
        constexpr double kHalfLength = Taps / 2.0;

        // The first and the last entry, at the window's edges, stay 0.
        for (size_t i = 1; i < Taps * Phases; ++i) {
            const double time = static_cast<double>(i) / Phases - kHalfLength;
            const double x = time / kHalfLength;
            entries_[i] = sinc(2 * cutoffHz / sampleRate * time) * besselI0(kBeta * std::sqrt(1 - x * x));
        }
        const double scale = dcGain * Phases / std::accumulate(entries_.begin(), entries_.end(), 0.0);
        for (float& entry : entries_)
            entry *= scale;
    }

    GsSrcTable table() const { return {entries_.data(), Taps, Phases}; }

private:
    std::array<float, Taps * Phases + 1> entries_{};
};

}  // namespace

GsSrcTable gs_src_table_for(uint32_t inputRate) {
    static const LowPass<24, 128> kFor44100(44100, 21294, 0.9257);
    static const LowPass<20, 128> kFor48000(48000, 21540, 0.9651);
    static const LowPass<36, 1> kFor96000(96000, 21746, 0.9864);
    static const LowPass<64, 1> kFor192000(192000, 21988, 0.9133);
    switch (inputRate) {
        case 44100: return kFor44100.table();
        case 48000: return kFor48000.table();
        case 192000: return kFor192000.table();
        default: return kFor96000.table();
    }
}

}  // namespace qvapo
