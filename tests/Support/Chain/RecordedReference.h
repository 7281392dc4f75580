#pragma once

// An echo canceller whose reference is a recording, exact to the sample.

#include <memory>

#include "Effects/VoiceCapture/Aec/AECEfxMod.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {

/// What a canceller is played, over and over from its start, and what the canceller has done with it.
struct Recording {
    Audio audio;
    bool available = true;
    bool silent = false;  ///< the loudspeakers play silence meanwhile, and the recording goes on unheard
    size_t flushes = 0;
    uint32_t longestRead = 0;
    uint32_t readOffsetMs = 0;
    uint32_t rate = 0;  ///< at which the canceller reads it
    bool started = false;
};

class RecordedReference final : public RefSource {
public:
    explicit RecordedReference(std::shared_ptr<Recording> recording) : recording_(std::move(recording)) {}

    HRESULT Open() override { return S_OK; }
    void Close() override {}
    void Reset(uint32_t) override {}
    void SetTargetRate(uint32_t rate) override {
        recording_->rate = rate;
        position_ = 0;
    }
    void SetDeviceId(const wchar_t*) override {}
    void Start() override { recording_->started = true; }
    void Stop() override { recording_->started = false; }
    void Flush() override { ++recording_->flushes; }

    bool Read(std::span<float* const> channels, uint32_t frames, uint32_t delayMs) override {
        for (size_t c = 0; c < channels.size(); ++c) {
            const Signal& samples = recording_->audio[c % recording_->audio.size()];
            for (size_t i = 0, at = position_ % samples.size(); i < frames; ++i) {
                channels[c][i] = recording_->silent ? 0.0f : samples[at];
                at = at + 1 == samples.size() ? 0 : at + 1;
            }
        }
        position_ += frames;
        recording_->longestRead = std::max(recording_->longestRead, frames);
        recording_->readOffsetMs = delayMs;
        return recording_->started && recording_->available;
    }

private:
    const std::shared_ptr<Recording> recording_;
    size_t position_ = 0;
};

/// Gives the chain's echo cancellers this recording.
inline ChainOptions withReference(const std::shared_ptr<Recording>& recording, ChainOptions options = {}) {
    options.createModule = [recording](ModuleId id) -> ComPtr<IAPOEfxMod> {
        if (id != EFXNODE_ORIM_AEC && id != EFXNODE_TOLVA_AEC)
            return nullptr;
        using Variant = CAECEfxMod::Variant;
        return makeCom<CAECEfxMod>(id == EFXNODE_TOLVA_AEC ? Variant::NoDelaySearch : Variant::Plain,
                                   std::make_unique<RecordedReference>(recording));
    };
    return options;
}

inline ChainOptions withReference(Audio audio) {
    return withReference(std::make_shared<Recording>(Recording{std::move(audio)}));
}

}  // namespace qvapo::test
