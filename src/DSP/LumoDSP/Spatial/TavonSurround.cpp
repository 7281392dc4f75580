/*
 * Spreads the stereo input over the speakers by gain alone, without filters or delay. Process()
 * turns layout and balance into target gains, and Render() glides to them within one block, then
 * makes them current. The back centre and the copied pairs are made from speakers already written,
 * so the order inside Render() matters.
 */
#include "DSP/LumoDSP/Spatial/TavonSurround.h"

#include <algorithm>

#include "DSP/LumoDSP/Spatial/SpeakerMasks.h"
#include "DSP/LumoDSP/Spatial/SurroundEngine.h"
#include "DSP/Primitives/Hsp/HspSystem.h"

namespace qvapo {
namespace {

// A pair and the speaker between them share a channel's power, ten parts to one.
constexpr float kPairShare = 0.9535f;
// The squares are 0.909 and 0.091, which add up to 1.
constexpr float kCentreShare = 0.3015f;

constexpr uint32_t kMostSpeakersOfFivePointOne = 5;

void copyPair(const _AUDIOBUFFER& block, SpeakerPair to, SpeakerPair from, uint32_t n) {
    std::copy_n(block.channels[from.left], n, block.channels[to.left]);
    std::copy_n(block.channels[from.right], n, block.channels[to.right]);
}

}  // namespace

bool CTavonSurround::Init(uint32_t) {
    front_ = rear_ = {1, 1};
    centre_ = backCentre_ = {};
    return true;
}

void CTavonSurround::Process() {
    // Targets come before the reset, so that a restart begins at the new gains without a glide.
    if (engine_.hasChanged(kEngineLayoutChanged | kEngineRestarted) || hasCommitted(kMixChanged))
        setTargets();
    if (engine_.hasChanged(kEngineRestarted))
        Reset();
}

void CTavonSurround::setTargets() {
    const auto aimAt = [&](float front, float rear, float centre, float backCentre) {
        front_.target = front;
        rear_.target = rear;
        centre_.target = centre;
        backCentre_.target = backCentre;
    };
    const uint32_t mask = engine_.outputMask();
    const auto [front, rear] = FrontRearGains(balance());

    // At balance 0.5 the front gain is 1 and the rear 0.5. Five speakers with a centre then get
    // 0.954 in front, 0.5 behind and 0.302 in the centre; with more than five, the rears drop to
    // 0.477. The back centre's share leaves out the rear gain, because Render() sums rears that
    // already carry it.
    if (!isRenderableLayout(mask) || isFrontPairOnly(mask))
        aimAt(0, 0, 0, 0);
    else if (!rearPair(mask))
        aimAt(kPairShare, 0, kCentreShare, 0);
    else if (CountSetBits(withoutLfe(mask)) > kMostSpeakersOfFivePointOne)
        aimAt(kPairShare * front, kPairShare * rear, kCentreShare * front, kCentreShare);
    else if (hasSpeaker(mask, kFrontCentre))
        aimAt(kPairShare * front, rear, kCentreShare * front, 0);
    else
        aimAt(front, rear, 0, 0);
}

void CTavonSurround::Reset() {
    for (GainGlide* gain : {&front_, &rear_, &centre_, &backCentre_})
        gain->arrive();
}

const _AUDIOBUFFER* CTavonSurround::Render(const _AUDIOBUFFER& out, const _AUDIOBUFFER& in) {
    const uint32_t mask = engine_.outputMask();
    const uint32_t n = in.frames;
    const float* const left = in.channels[kFrontLeft];
    const float* const right = in.channels[kFrontRight];
    const SpeakerSet& to = out.channels;

    front_.scale(to[kFrontLeft], left, n);
    front_.scale(to[kFrontRight], right, n);
    if (hasSpeaker(mask, kFrontCentre))
        centre_.sum(to[kFrontCentre], left, right, n);
    if (const std::optional<SpeakerPair> rear = rearPair(mask)) {
        rear_.scale(to[rear->left], left, n);
        rear_.scale(to[rear->right], right, n);
        if (hasSpeaker(mask, kBackCentre))
            g_pHspSystem->SumScaled(to[kBackCentre], to[rear->left], to[rear->right], n, backCentre_.current);
    }
    // Copies finished speakers, so both pairs come out with the same gain and glide.
    if (hasFourSurrounds(mask))
        copyPair(out, kSidePair, kBackPair, n);
    if (hasPair(mask, kInnerFrontPair))
        copyPair(out, kInnerFrontPair, kFrontPair, n);

    // The ramps have covered the whole way in these n frames. Moving current any earlier would cut
    // short the glide of speakers still to be written.
    Reset();
    return nullptr;
}

}  // namespace qvapo
