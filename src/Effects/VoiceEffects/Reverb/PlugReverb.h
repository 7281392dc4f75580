#pragma once

#include <cstdint>

#include "DSP/Primitives/Streaming.h"
#include "Effects/VoiceEffects/Reverb/Mutex.h"
#include "Effects/VoiceEffects/Reverb/ReverbEngine.h"

namespace qvapo {

/// The reverb as a streaming object: it reads one channel at 22.05 to 96 kHz and gives the wet signal alone,
/// for up to 7.1 speakers. Paused while running, it rings out before it tells its sink.
///
/// Read() and setRoom() are for the processing thread and take no lock; the owner changes neither state nor
/// format meanwhile.
class CPlugReverb final : public CPlug {
public:
    /// The longest block that the source may be asked for is given in units of 100 ns.
    CPlugReverb(CStreamingSource& upstream, uint32_t maxBlockDuration);
    ~CPlugReverb() override { FreeBuffers(); }

    /// Takes its memory on the way up from stopped, and frees it on the way back.
    StreamStatus SetState(int state) override;

    /// Both answer a format out of range with kStreamNotSupported, even after taking the nearest instead.
    StreamStatus SetFormat(const StreamFormat& format) override;
    StreamStatus NegotiateFormat(const StreamFormat& format) override;

    /// Needs the front and the back pair of `buffer` whatever the format; without speakers behind or beside,
    /// the back pair is added to the front. Fails while stopped, and for a length that isReverbBlock()
    /// refuses.
    StreamStatus Read(_AUDIOBUFFER& buffer) override;

    /// Takes effect with the next block, by a cross-fade unless that is the first.
    void setRoom(const ReverbRoom& room);

    /// Silences the tail at once, as if it had rung out. The room and a running cross-fade of it stay.
    void clearTail() { engine_.Clear(); }

private:
    StreamStatus stepUp();
    StreamStatus stepDown();
    StreamStatus enter(int state);

    StreamFormat nearestOutput(const StreamFormat& format) const;
    void adopt(const StreamFormat& input, const StreamFormat& output);

    bool AllocateAndInit();
    void FreeBuffers();
    bool EnsureWorkBuffer(uint32_t frames) { return work_ || work_.allocate(frames); }
    void ReleaseWorkBuffer() { work_.release(); }

    uint32_t maxBlockDuration_;
    int requestedState_ = kStreamStopped;  ///< state() lags behind it while the tail rings out
    AlignedSamples work_;
    CFloatReverbEngine engine_;
    CHRvbControl control_;
    bool skipCrossfade_ = false;
    CMutex mutex_;
};

/// The downstream end that a plug needs. It accepts every state and format.
class CDummySink final : public CStreamingSink {
public:
    explicit CDummySink(CStreamingSource& upstream) : CStreamingSink(upstream) {}

    StreamStatus SetState(int /*state*/) override { return kStreamOk; }
    StreamStatus SetFormat(const StreamFormat& format) override {
        sinkFormat_ = format;
        return kStreamOk;
    }
};

}  // namespace qvapo
