#pragma once

#include <cstdint>

namespace qvapo {

/// A gain for the first sample of a block, and what is added to it after each one.
struct GainLine {
    float start;
    float step;
};

/// How far a component is on its way from its old settings to its new ones, at the start of a block.
struct Crossfade {
    static constexpr uint32_t kFrames = 512;
    static constexpr float kStep = 1.0f / kFrames;

    uint32_t remaining = kFrames;

    bool isStarting() const { return remaining == kFrames; }
    bool endsWithin(uint32_t n) const { return n >= remaining; }

    float oldWeight() const { return remaining * kStep; }
    float newWeight() const { return 1 - oldWeight(); }

    GainLine out(float oldGain = 1) const { return {oldGain * oldWeight(), -oldGain * kStep}; }
    GainLine in(float newGain = 1) const { return {newGain * newWeight(), newGain * kStep}; }
    GainLine between(float oldGain, float newGain) const {
        return {oldGain * oldWeight() + newGain * newWeight(), (newGain - oldGain) * kStep};
    }

    /// Makes the new settings the current ones if a block of n samples completes the fade.
    template <class Settings>
    void settle(Settings& current, const Settings& target, uint32_t n) const {
        if (endsWithin(n))
            current = target;
    }
};

}  // namespace qvapo
