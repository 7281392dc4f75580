#pragma once

#include <atomic>

#include "Container/Chain/BlockPlan.h"
#include "Container/Chain/EffectChain.h"
#include "Container/Properties/PropertyMgr.h"
#include "Container/RealTime/StreamOpening.h"
#include "Platform/Apo/ApoInterfaces.h"

namespace qvapo {

/// What a lock has settled about a stream.
struct StreamSetup {
    EfxFormat input;
    EfxFormat output;
    BlockPlan blocks;
    bool bypass = false;
    uint32_t crossFadeFrames = 0;
    uint32_t silenceFrames = 0;
};

/// Whether either DirectMode switch is on. Real-time: it reads only the manager's cached flags.
bool inDirectMode(CPropertyMgr& properties);

/// Moves the engine's buffers through a locked chain, or around it. `process` runs on the real-time
/// thread, where it neither allocates nor locks; the engine never calls it during a lock or an unlock.
class StreamProcessor {
public:
    StreamProcessor(EffectChain& chain, CPropertyMgr& properties) : chain_(chain), properties_(properties) {}

    /// Reserves what the stream needs.
    void prepare(const StreamSetup& setup);

    /// The delay that cutting the stream into blocks adds; 0 before the first lock.
    HNSTIME bufferingLatency() const;

    /// Whether the stream goes around the chain, untouched: a stand-in chain's, one above the rates that the
    /// effects are made for, and while DirectMode is on one whose formats are equal. Real-time.
    bool passesBy() const;

    /// Makes the modules take up their pending settings, in the second call from now. Any thread.
    void requestUpdate() { updateRequested_ = true; }

    void process(const APO_CONNECTION_PROPERTY& input, APO_CONNECTION_PROPERTY& output);

private:
    void ApplyPendingModuleChanges();
    void render(const float* input, std::byte* output, uint32_t frames);
    void renderPiece(const float* input, std::byte* output, uint32_t frames);

    EffectChain& chain_;
    CPropertyMgr& properties_;
    StreamSetup setup_;
    CrossFade crossFade_;
    InitialSilence silence_;
    bool updatePending_ = true;
    std::atomic<bool> updateRequested_{false};
};

}  // namespace qvapo
