/*
 * Checks how the relay hands buffers to a processing object that may be unable to work in place.
 * The processing object here fails visibly on shared memory and notes the size of each call, which
 * reveals whether the relay passed the buffer on whole, cut it into pieces or refused it.
 */
#include "Container/RealTime/ProcessRelay.h"

#include <gmock/gmock.h>

#include "Platform/Com/ComObject.h"
#include "Support/Signals.h"

namespace qvapo::test {
namespace {

using testing::ElementsAre;

/// Keeps the left one of two channels. It works from the last frame back, which goes wrong in place.
class LeftChannel final : public ComObject<IAudioProcessingObjectRT> {
public:
    std::vector<uint32_t> callFrames;
    APO_BUFFER_FLAGS flags = BUFFER_INVALID;

    void STDMETHODCALLTYPE APOProcess(UINT32, APO_CONNECTION_PROPERTY** in, UINT32,
                                      APO_CONNECTION_PROPERTY** out) override {
        callFrames.push_back(in[0]->u32ValidFrameCount);
        flags = in[0]->u32BufferFlags;
        // In place, writing frame 1000 would destroy the left sample of frame 500, which is read
        // later.
        for (size_t frame = callFrames.back(); frame-- > 0;)
            reinterpret_cast<float*>(out[0]->pBuffer)[frame] =
                reinterpret_cast<float*>(in[0]->pBuffer)[2 * frame];
    }
    UINT32 STDMETHODCALLTYPE CalcInputFrames(UINT32 frames) override { return frames; }
    UINT32 STDMETHODCALLTYPE CalcOutputFrames(UINT32 frames) override { return frames; }
};

TEST(ProcessRelay, CopiesInPiecesOnlyWhereBuffersOverlapAndTheApoMinds) {
    const auto apo = makeCom<LeftChannel>();
    const ProcessRelay relay(apo, false);
    Signal buffer = ramp(3600);
    // 1200 frames of two floats end where the output begins, so nothing overlaps and a single call
    // is enough.
    EXPECT_EQ(relay.processSafely(buffer.data(), buffer.data() + 2400, 1200, 8, 4), S_OK);
    EXPECT_EQ(relay.processSafely(buffer.data(), buffer.data(), 1200, 8, 4), S_OK);
    EXPECT_EQ(slice(buffer, 0, 1200), ramp(1200, 1.0f, 2.0f));
    EXPECT_EQ(ProcessRelay(apo, true).processSafely(buffer.data(), buffer.data(), 1200, 8, 4), S_OK);
    EXPECT_EQ(apo->flags, BUFFER_VALID);
    relay.processEmpty();
    EXPECT_EQ(apo->flags, BUFFER_SILENT);
    // The in-place run is cut into 512 + 512 + 176 = 1200 frames; the relay built with true passes
    // all 1200 at once, and the empty call has 0.
    EXPECT_THAT(apo->callFrames, ElementsAre(1200, 512, 512, 176, 1200, 0));
}

TEST(ProcessRelay, RefusesOverlapsThatCopyingCannotResolve) {
    const auto apo = makeCom<LeftChannel>();
    const ProcessRelay relay(apo, false);
    Signal buffer(4000);
    EXPECT_EQ(relay.processSafely(buffer.data(), buffer.data() + 1, 10, 8, 0), E_INVALIDARG);
    // Frames that grow from 4 to 8 bytes would overwrite input that later pieces still need.
    EXPECT_EQ(relay.processSafely(buffer.data(), buffer.data(), 10, 4, 8), E_NOTIMPL);
    // One frame of 4100 bytes is more than the 4096 that a piece of 512 frames takes above.
    EXPECT_EQ(relay.processSafely(buffer.data(), buffer.data(), 2, 4100, 4), 8);
    EXPECT_THAT(apo->callFrames, testing::IsEmpty());
}

}  // namespace
}  // namespace qvapo::test
