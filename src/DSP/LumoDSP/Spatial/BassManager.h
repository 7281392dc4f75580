#pragma once

#include <array>
#include <cstdint>

#include "DSP/Primitives/Biquad.h"
#include "DSP/Primitives/Hsp/FilterStates.h"
#include "DSP/Primitives/Streaming.h"

namespace qvapo {

/// One bass-boost filter per speaker slot.
using CBassBoost = std::array<CHspBassBoostState, kSpeakerSlots>;

/// Treats the bass of speakers that cannot reproduce it. If its format has an LFE speaker, it moves their
/// bass there, inverted; otherwise it boosts it where it is. Each behaviour has its own switch and frequency.
///
/// Takes no lock: its owner calls the setters between two reads, and the next read takes them over.
class CBassManager final : public CStreamingSink, public CStreamingSource {
public:
    static constexpr uint32_t kDefaultCrossoverHz = 100;

    /// `status` is kStreamNotSupported unless the upstream format is float.
    CBassManager(StreamStatus& status, CStreamingSource& upstream);

    StreamStatus SetState(int state) override;
    StreamStatus SetFormat(const StreamFormat& format) override;
    StreamStatus NegotiateFormat(const StreamFormat& format) override;
    StreamStatus Read(_AUDIOBUFFER& buffer) override;

    void enableBoost(bool on) { boost_.on = on; }
    void enableRedirect(bool on) { redirect_.on = on; }

    /// These two ignore 0, and half the sample rate or more.
    void SetCrossover(uint32_t hz) { setFrequency(boost_, hz); }
    void SetLfeCrossover(uint32_t hz) { setFrequency(redirect_, hz); }

    /// Both are linear.
    void SetBoostGain(float gain) { boostGain_ = gain; }
    void SetBassLevel(float level) { lfeLevel_ = level; }

    /// Has the next Configure() clear the filters.
    void MarkDirty() { mustClear_ = true; }

    /// Takes the settings over. While the behaviour is switched off, they wait.
    void Configure();

    /// The work of a read, without its pull and without Configure().
    void ProcessChannels(const _AUDIOBUFFER& buffer);
    void RedirectToLfe(const _AUDIOBUFFER& buffer);

private:
    struct Behaviour {
        bool on = false;
        uint32_t frequencyHz = kDefaultCrossoverHz;
    };

    /// What the coefficients were designed for.
    struct Design {
        uint32_t frequencyHz = 0;
        float boostGain = 1;

        bool operator==(const Design&) const = default;
    };

    bool redirects() const;
    bool isUsable(uint32_t hz) const { return hz != 0 && 2 * uint64_t{hz} < sourceFormat_.sampleRate; }
    void setFrequency(Behaviour& behaviour, uint32_t hz) const;

    void designBoost(float f);
    void designRedirect(float f);
    void clearFilters();

    void splitOffBass(float* samples, dsp_first_order_state& state, float* bass, uint32_t n) const;
    void lowpassBass(float* bass, uint32_t n);

    Behaviour boost_;
    Behaviour redirect_;
    float boostGain_ = 1;
    float lfeLevel_ = 1;

    bool enabled_ = false;
    bool mustClear_ = true;
    StreamFormat formatInUse_;
    Design design_;
    float lfeLevelInUse_ = 1;

    CBassBoost boostFilters_;
    float highpassGain_ = 0;
    float highpassPole_ = 0;
    std::array<dsp_first_order_state, kSpeakerSlots> highpassStates_;
    dsp_biquad_coefs lowpass_;
    dsp_biquad_state lowpassState_;
};

}  // namespace qvapo
