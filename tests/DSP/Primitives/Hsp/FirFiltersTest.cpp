/*
 * Compares the FIR routines with direct sums over shapes that reach past and fall short of vector
 * and tile sizes. Results must be exactly equal, so the order in which products are added is part
 * of what is tested.
 */
#include "HspTestSupport.h"

namespace qvapo::test {
namespace {

float dot(const Signal& coefs, const float* window) {
    float sum = 0;
    for (size_t j = 0; j < coefs.size(); ++j)
        sum += coefs[j] * window[j];
    return sum;
}

/// Taps and outputs on both sides of every vector and tile size.
constexpr std::pair<uint32_t, uint32_t> kShapes[] = {{1, 7},   {4, 16},    {5, 3},
                                                     {33, 23}, {192, 192}, {301, 279}};

TEST(HspFir, WindowStartsOneSampleAfterTheInputPointer) {
    for (const auto& [taps, n] : kShapes) {
        // Output i reads in[i + 1] to in[i + taps], so taps + n samples suffice and in[0] goes
        // unused.
        const Signal coefs = noise(taps), in = noise(taps + n, 1, 2);
        Signal out(n);
        kGeneric.FirFilter(out.data(), in.data(), coefs.data(), taps, n);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(out[i], dot(coefs, &in[i + 1])) << taps << " taps, output " << i;
    }
}

TEST(HspFir, ShufflerFiltersSumAndDifferenceAndAccumulates) {
    for (const auto& [taps, n] : kShapes) {
        const Audio coefs = noiseAudio(2, taps), in = noiseAudio(2, taps + n - 1, 1, 9);
        const Signal sum = mixed(in[0], in[1]), difference = mixed(in[0], in[1], -1);
        // Nonzero starting values show that the outputs are added to, not overwritten.
        Signal a(n, 1), b(n, 2);
        kGeneric.ShufflerFirAccumulate(a.data(), b.data(), in[0].data(), in[1].data(), coefs[0].data(),
                                       coefs[1].data(), taps, n);
        for (size_t i = 0; i < n; ++i) {
            const float s = dot(coefs[0], &sum[i]), d = dot(coefs[1], &difference[i]);
            // The sum s + d is formed before the old value is added; another grouping could round
            // differently.
            ASSERT_EQ(std::pair(a[i], b[i]), std::pair(1 + (s + d), 2 + (s - d)))
                << taps << " taps, output " << i;
        }
    }
}

TEST(HspFir, CrossCoupledOutputsFeedEachOtherAcrossBlocks) {
    for (const auto& [order, n] : kShapes) {
        const Signal coefs = noise(order, 1.0 / order);
        const Audio in = noiseAudio(2, 2 * n, 1, 9);
        Audio lines(2, Signal(order + 2 * n));
        for (size_t i = 0; i < 2 * n; ++i) {
            // The last tap falls on index order + i, which is still zero, so both sums must be
            // taken before either line is written.
            const float fromA = dot(coefs, &lines[0][i + 1]), fromB = dot(coefs, &lines[1][i + 1]);
            lines[0][order + i] = fromB + in[0][i];
            lines[1][order + i] = fromA + in[1][i];
        }

        // NaN in the scratch buffers would spread to the output if any value were read before
        // being written.
        Audio io = in, history(2, Signal(order)), work(2, Signal(order + n, NAN));
        // Two calls in place share the histories, so the second block must continue where the
        // first ended.
        for (const size_t i : {0u, n})
            kGeneric.CrossCoupledRecursiveFir(&io[0][i], &io[1][i], &io[0][i], &io[1][i], history[0].data(),
                                              history[1].data(), n, coefs.data(), order, work[0].data(),
                                              work[1].data());
        EXPECT_EQ(io, (Audio{tail(lines[0], 2 * n), tail(lines[1], 2 * n)})) << "order " << order;
    }
}

}  // namespace
}  // namespace qvapo::test
