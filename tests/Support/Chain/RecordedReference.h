#pragma once

// An echo canceller whose reference is a recording, exact to the sample, or as the loopback's worker hands
// it on.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "Effects/VoiceCapture/Aec/AECEfxMod.h"
#include "Effects/VoiceCapture/Aec/ReferenceQueue.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {

/// What a canceller is played, over and over from its start, and what the canceller has done with it.
struct Recording {
    Audio audio;
    bool available = true;
    bool silent = false;  ///< the loudspeakers play silence meanwhile, and the recording goes on unheard
    std::optional<double> silentFrom;  ///< or from this long after the stream started on
    size_t flushes = 0;
    uint32_t longestRead = 0;
    uint32_t readOffsetMs = 0;
    uint32_t rate = 0;  ///< at which the canceller reads it
    bool started = false;

    /// In place of the first channel's sample that is played this long after the stream started.
    struct Spoilt {
        double seconds;
        float value;
    };
    std::optional<Spoilt> spoilt;

    /// The loudspeakers play at twice the canceller's rate, each sample of the recording twice, and what they
    /// play reaches the canceller through a ReferenceQueue, as the loopback's worker hands on what it
    /// captures: appended, converted, then read. From the next stream on.
    bool throughQueue = false;
    size_t readsFromQueue = 0;  ///< that gave audio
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
        primed_ = false;
        queue_.reset();
        if (recording_->throughQueue && rate != 0) {
            queue_ = std::make_unique<ReferenceQueue>();
            queue_->setInputFormat({kChannels, kMaskStereo, 32, kQueueSpeed * rate});
            queue_->setOutputRate(rate);
        }
    }
    void SetDeviceId(const wchar_t*) override {}
    void Start() override { recording_->started = true; }
    void Stop() override { recording_->started = false; }
    void Flush() override { ++recording_->flushes; }

    bool Read(std::span<float* const> channels, uint32_t frames, uint32_t delayMs) override {
        recording_->longestRead = std::max(recording_->longestRead, frames);
        recording_->readOffsetMs = delayMs;
        bool heard = true;
        if (queue_) {
            // The first read finds a few blocks waiting, so that the queue has primed.
            for (size_t left = kQueueSpeed * (primed_ ? frames : 4 * frames); left > 0;) {
                const size_t piece = std::min(left, kPieceFrames);
                const ChannelSet buffers = pointersTo(piece_);
                play(std::span(buffers).first(kChannels), piece);
                queue_->appendPlanar(std::span<const float* const>(buffers.data(), kChannels), piece);
                left -= piece;
            }
            primed_ = true;
            queue_->convert();
            heard = queue_->read(channels, frames, 0);
            recording_->readsFromQueue += heard ? 1 : 0;
        } else {
            play(channels, frames);
        }
        return heard && recording_->started && recording_->available;
    }

private:
    static constexpr uint32_t kChannels = 2;
    static constexpr uint32_t kQueueSpeed = 2;
    static constexpr size_t kPieceFrames = 512;

    /// The next frames of the recording, from the start of the stream on, at the loudspeakers' rate.
    void play(std::span<float* const> channels, size_t frames) {
        const Recording& recording = *recording_;
        const size_t repeats = queue_ ? kQueueSpeed : 1;
        const auto frameAt = [&](double seconds) {
            return static_cast<size_t>(seconds * recording.rate * repeats);
        };
        const size_t heardUntil = recording.silent       ? 0
                                  : recording.silentFrom ? frameAt(*recording.silentFrom)
                                                         : SIZE_MAX;
        for (size_t c = 0; c < channels.size(); ++c) {
            const Signal& samples = recording.audio[c % recording.audio.size()];
            for (size_t i = 0; i < frames; ++i)
                channels[c][i] =
                    position_ + i < heardUntil ? samples[(position_ + i) / repeats % samples.size()] : 0.0f;
        }
        if (recording.spoilt) {
            const size_t spoiltAt = frameAt(recording.spoilt->seconds);
            if (!channels.empty() && spoiltAt >= position_ && spoiltAt < position_ + frames)
                channels[0][spoiltAt - position_] = recording.spoilt->value;
        }
        position_ += frames;
    }

    const std::shared_ptr<Recording> recording_;
    size_t position_ = 0;
    std::unique_ptr<ReferenceQueue> queue_;
    bool primed_ = false;
    ChannelStore<kPieceFrames> piece_{};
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
