#pragma once

#include <array>

#include "DSP/LumoDSP/EqDynamics/EqChannel.h"
#include "DSP/Primitives/Streaming.h"

namespace qvapo {

/// A ten-band equaliser with a preamplifier, as a streaming stage. Every change glides. Nothing allocates;
/// the setters and Read() belong to the processing thread.
class CEqualiser final : public CStreamingSink, public CStreamingSource {
public:
    /// Starts flat and switched off.
    CEqualiser(StreamStatus& status, CStreamingSource& upstream);

    StreamStatus SetState(int state) override;
    StreamStatus SetFormat(const StreamFormat& format) override;
    StreamStatus NegotiateFormat(const StreamFormat& format) override;

    /// Frames after the last multiple of kEqGlideFrames stay as they are.
    StreamStatus Read(_AUDIOBUFFER& buffer) override;

    void SetEnabled(bool enabled) { enabled_ = enabled; }

    /// Has the next block start the filters from silence; their designs and glides go on.
    void clearHistory() { resetPending_ = true; }

    /// The linear gain of every channel, the LFE too.
    void setPreamp(float gain);

    /// The linear gain wanted at one band's frequency. The other bands' filters move to make up for it.
    void setBandLevel(size_t band, float gain);

private:
    template <class Visit>
    void forEachFilter(Visit visit);

    void adopt(const StreamFormat& format);
    void ProcessBlock(const _AUDIOBUFFER& buffer);

    std::array<CEqChan, kSpeakerSlots> channels_;
    CEqChanLFE lfe_;
    CEqLevelSolver solver_;
    bool enabled_ = false;
    bool resetPending_ = true;
};

}  // namespace qvapo
