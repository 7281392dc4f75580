/*
 * Computes the window tables at compile time, so they need no initialisation at run time. kTable
 * fills an array from sine(), kWindow pairs it with its length, and the exported constants are
 * copies that point to the same static arrays.
 */
#include "DSP/Primitives/WindowTables.h"

#include <array>
#include <numbers>

namespace qvapo {
namespace {

/// By its power series, as std::sin() is not constexpr. Good to double precision up to a quarter turn.
constexpr double sine(double x) {
    double sum = 0.0;
    double term = x;
    for (int power = 1; power < 25; power += 2) {
        sum += term;
        // Each step leads to the next odd power: x becomes -x^3 / 6, then x^5 / 120.
        term *= -x * x / ((power + 1) * (power + 2));
    }
    return sum;
}

enum class Shape { Cosine, SquaredCosine };

template <size_t Length, Shape shape>
constexpr auto kTable = [] {
    // The last two entries keep their initial 0: for 512 the loop fills 0 to 255, leaving 256 and
    // 257.
    std::array<float, Length / 2 + 2> table{};
    for (size_t i = 0; i < Length / 2; ++i) {
        // The cosine as a sine of the complement, which keeps the argument within the quarter turn
        // that sine() is good for. Entry 128 of 512 is sin(pi / 4) = 0.7071, or 0.5 squared.
        const double cosine = sine(std::numbers::pi * (0.5 - static_cast<double>(i) / Length));
        table[i] = static_cast<float>(shape == Shape::Cosine ? cosine : cosine * cosine);
    }
    return table;
}();

template <size_t Length, Shape shape>
constexpr dsp_window kWindow{kTable<Length, shape>.data(), Length};

}  // namespace

constinit const dsp_window kCosineWindow512 = kWindow<512, Shape::Cosine>;
constinit const dsp_window kCosineWindow1024 = kWindow<1024, Shape::Cosine>;
constinit const dsp_window kCosineWindow2048 = kWindow<2048, Shape::Cosine>;
constinit const dsp_window kSquaredCosineWindow256 = kWindow<256, Shape::SquaredCosine>;
constinit const dsp_window kSquaredCosineWindow512 = kWindow<512, Shape::SquaredCosine>;

}  // namespace qvapo
