#pragma once

#include <cstdint>

#include "DSP/Primitives/Speakers.h"

// The pull model that the DSP objects are built on. A reader hands its buffer upstream, and each stage fills
// it or processes it in place on the way back. Nothing here locks: the owner makes format and state calls
// while the stream stands still, and calls Read() from the processing thread.

namespace qvapo {

/// Negative values are failures.
using StreamStatus = int32_t;
inline constexpr StreamStatus kStreamOk = 0;
inline constexpr auto kStreamUnsuccessful = static_cast<StreamStatus>(0xC0000001);
inline constexpr auto kStreamNotSupported = static_cast<StreamStatus>(0xC00000BB);
inline constexpr auto kStreamInvalidDeviceState = static_cast<StreamStatus>(0xC0000184);

/// The streaming states. A plug passes through them one at a time.
inline constexpr int kStreamStopped = 0;
inline constexpr int kStreamAcquired = 1;
inline constexpr int kStreamPaused = 2;
inline constexpr int kStreamRunning = 3;

/// 32-bit IEEE float, the only sample type that any stage accepts.
inline constexpr uint32_t kSampleTypeFloat = 5;

struct StreamFormat {
    uint32_t sampleRate = 0;
    uint32_t sampleType = 0;
    uint32_t channels = 0;
    uint32_t channelMask = 0;  ///< 0: unspecified

    /// Without a mask, the channels take the first slots.
    bool hasSlot(size_t slot) const {
        return channelMask != 0 ? hasSpeaker(channelMask, slot) : slot < channels;
    }

    bool operator==(const StreamFormat&) const = default;
};

/// One block on its way through the stages.
struct _AUDIOBUFFER {     // NOLINT(bugprone-reserved-identifier)
    uint32_t status = 0;  ///< the owning module's; the stages only pass it on
    uint32_t frames = 0;
    SpeakerSet channels{};
};

class CStreamingSink;

/// The producing side of a stage.
class CStreamingSource {
public:
    CStreamingSource(const CStreamingSource&) = delete;
    CStreamingSource& operator=(const CStreamingSource&) = delete;

    /// The downstream sink asks for another format.
    virtual StreamStatus NegotiateFormat(const StreamFormat& format) = 0;
    virtual StreamStatus Read(_AUDIOBUFFER& buffer) = 0;

    const StreamFormat& sourceFormat() const { return sourceFormat_; }
    int state() const { return state_; }

    /// Null until a sink attaches.
    CStreamingSink* downstream() const { return downstream_; }

protected:
    CStreamingSource() = default;
    ~CStreamingSource() = default;

    /// Hands a state to the downstream sink, which must exist, and takes it too if that succeeds.
    StreamStatus passStateOn(int state);

    int state_ = kStreamStopped;
    StreamFormat sourceFormat_;

private:
    friend CStreamingSink;
    CStreamingSink* downstream_ = nullptr;
};

/// The consuming side of a stage. Its upstream source must outlive it.
class CStreamingSink {
public:
    CStreamingSink(const CStreamingSink&) = delete;
    CStreamingSink& operator=(const CStreamingSink&) = delete;
    virtual ~CStreamingSink() { Detach(); }

    virtual StreamStatus SetState(int state) = 0;

    /// The upstream source announces another format.
    virtual StreamStatus SetFormat(const StreamFormat& format) = 0;

    const StreamFormat& sinkFormat() const { return sinkFormat_; }
    CStreamingSource& upstream() const { return upstream_; }

protected:
    /// Attaches to `upstream` and takes its format.
    explicit CStreamingSink(CStreamingSource& upstream);

    StreamFormat sinkFormat_;

private:
    void Detach();

    CStreamingSource& upstream_;
};

/// A two-sided stage that accepts a range of formats and settles on the nearest one that its neighbours take.
/// A derived class supplies Read().
class CPlug : public CStreamingSink, public CStreamingSource {
public:
    /// Walks to `state` a step at a time, taking the downstream sink along, and back again if a step fails.
    /// Fails without a downstream sink.
    StreamStatus SetState(int state) override;

    /// Answers a format out of range with kStreamNotSupported, even after taking the nearest one instead.
    StreamStatus SetFormat(const StreamFormat& format) override;

    /// For a format out of range, offers both neighbours the nearest one and returns their answer;
    /// kStreamNotSupported if that is the current format already.
    StreamStatus NegotiateFormat(const StreamFormat& format) override;

protected:
    CPlug(CStreamingSource& upstream, uint32_t minRate, uint32_t maxRate, uint32_t sampleType,
          uint32_t maxChannels);

    virtual StreamStatus OnStateChange(int /*state*/) { return kStreamOk; }

    /// Called once both sides have the new format; never from the constructor.
    virtual void OnFormatChange(StreamFormat /*format*/) {}

    /// The accepted format that is closest to `format`. No accepted format has a channel mask.
    StreamFormat nearestFormat(const StreamFormat& format) const;

private:
    StreamStatus announceDownstream(const StreamFormat& format);
    void adopt(StreamFormat format);

    uint32_t minRate_;
    uint32_t maxRate_;
    uint32_t sampleType_;
    uint32_t maxChannels_;
};

/// The upstream end that a module puts in front of a DSP object. It accepts every format. Read() leaves the
/// buffer as it is, so that the object works in place, unless the module has given it data to copy.
class CDummySource final : public CStreamingSource {
public:
    CDummySource() = default;
    explicit CDummySource(const StreamFormat& format) { sourceFormat_ = format; }

    StreamStatus NegotiateFormat(const StreamFormat& format) override;
    StreamStatus Read(_AUDIOBUFFER& buffer) override;

    /// From now on Read() copies the format's channels out of `data`, whose samples stay the caller's.
    void setData(const _AUDIOBUFFER& data) {
        data_ = data;
        hasData_ = true;
    }
    void clearData() { hasData_ = false; }

private:
    bool hasData_ = false;
    _AUDIOBUFFER data_;
};

}  // namespace qvapo
