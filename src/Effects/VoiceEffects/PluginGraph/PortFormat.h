#pragma once

#include <cstdint>

#include "Effects/VoiceEffects/PluginGraph/PluginStatus.h"

namespace qvapo {

enum class Domain : uint32_t {
    Time,       ///< a frame is one block of interleaved samples
    Frequency,  ///< a frame is one packed spectrum per channel; see RealFft.h
};

inline constexpr uint16_t kNoWindow = 0xFFFF;

/// The stream on a port. The setters note in `changes` what has changed since the last format update.
struct PortFormat {
    enum Change : uint16_t {
        kRate = 1,
        kChannels = 2,
        kBlockFrames = 4,
        kFftSize = 8,
        kFrameLength = 16,
        kHopSize = 32,
        kCarriedWord = 64,
        kUnset = 128,  ///< stands alone
    };

    explicit PortFormat(Domain ownDomain) : domain(ownDomain) {}

    void Init(Domain ownDomain) { *this = PortFormat(ownDomain); }

    /// Makes the format unset, so that the next copy counts as a change.
    void Clear();

    void SetSampleRate(float hz);
    void SetChannelCount(uint16_t count) { change(channels, count, kChannels); }
    void SetCarriedWord(uint32_t word) { change(carriedWord, word, kCarriedWord); }
    void SetFftSize(uint32_t size, uint16_t order);
    void SetFrameLength(uint32_t samples) { change(frameLength, samples, kFrameLength); }
    void SetHopSize(uint32_t samples) { change(hopSize, samples, kHopSize); }
    void SetHalfSpectrumFlag(bool wanted);

    /// Only a request: applyBlockFrames() puts it into force, at the next format update.
    void SetBlockFrames(uint32_t frames);
    void applyBlockFrames();

    /// Afterwards `changes` tells what differed. NothingDone, and unset, if the source is null or unset.
    PluginStatus CopyFrom(const PortFormat* source);

    /// Takes the three values that go with each frame and never count as a change.
    void copyFrameMarks(const PortFormat& source);

    bool changed(unsigned bits) const { return (changes & bits) != 0; }

    /// The buffers of a frame, and the values in each.
    uint16_t bufferCount() const { return domain == Domain::Time ? 1 : channels; }
    uint32_t bufferSize() const { return domain == Domain::Time ? channels * blockFrames : fftSize; }

    /// How far a frame moves a port's stream position. Each domain has only one of the two.
    uint32_t positionStep() const { return blockFrames + fftSize; }

    Domain domain;
    uint16_t changes = kUnset;
    float sampleRate = 0;
    float samplePeriod = 0;
    uint16_t channels = 0;
    uint32_t carriedWord = 0;  ///< handed from input to output, like the tag; neither is interpreted
    uint32_t tag = 0;
    uint64_t blockTimeStamp = 0;  ///< in samples

    // Time domain
    uint32_t blockFrames = 0;
    uint32_t requestedBlockFrames = 0;

    // Frequency domain
    uint32_t fftSize = 0;
    uint16_t fftOrder = 0;
    float reciprocalFftSize = 0;
    uint32_t frameLength = 0;  ///< of the window, before zero padding
    uint32_t hopSize = 0;
    uint32_t frameHop = 0;  ///< the samples between the previous spectrum and this one
    uint16_t windowIndex = kNoWindow;
    bool wantsHalfSpectrum = false;  ///< frames carry one more buffer, of a value per bin

private:
    void markSet() { changes &= ~kUnset; }

    template <class T>
    bool change(T& field, T value, Change bit) {
        markSet();
        if (field == value)
            return false;
        field = value;
        changes |= bit;
        return true;
    }
};

}  // namespace qvapo
