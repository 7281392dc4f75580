/*
 * Pulls each block into the caller's buffer and treats the bass there in place. The mixer and the
 * manager go over it in chunks of 128 frames; while limiting is on, the LFE then passes through
 * the limiter in blocks of 1024 and the other channels are delayed to match. The live settings
 * choose speakers, gains and crossovers in one step, which also sets that delay, so that the
 * limiter and the delays start and stop together.
 */
#include "Effects/Spatial/BassManagementEfxMod.h"

#include "DSP/LumoDSP/Spatial/SpeakerMasks.h"
#include "DSP/Primitives/Kernels.h"
#include "Module/EffectTypes.h"
#include "Module/Keys/SpatialKeys.h"
#include "Module/PlayedSpeakers.h"
#include "Module/StreamingBlocks.h"

namespace qvapo {
namespace {

/// Far above 120 dB the filters would overflow, and never recover.
bool isGain(int32_t hundredthsOfDb) { return hundredthsOfDb <= 12000; }

bool isFrequency(uint32_t hz) { return hz != 0; }

}  // namespace

CBassManagementEfxMod::CBassManagementEfxMod()
    : CSettingsEfxMod({.blockSize = kLimiterFrames, .formats = Formats::ProposedOrSuggest}),
      boost_(PKEY_QV_Tavon_4.at<bool>(0), false),
      boostGain_(PKEY_QV_Tavon_4.at<int32_t>(1), 0, isGain),
      boostCrossoverHz_(PKEY_QV_Tavon_4.at<uint32_t>(2), CBassManager::kDefaultCrossoverHz, isFrequency),
      redirect_(PKEY_QV_BassManagement_1.at<bool>(0), false),
      lfeCrossoverHz_(PKEY_QV_BassManagement_1.at<uint32_t>(1), CBassManager::kDefaultCrossoverHz,
                      isFrequency),
      lfeLevel_(PKEY_QV_BassManagement_1.at<int32_t>(2), 0, isGain) {
    bind(boost_, boostGain_, boostCrossoverHz_, redirect_, lfeCrossoverHz_, lfeLevel_, frontPairOnly_,
         physicalMask_, fullRangeMask_);
}

// The unit is a hundredth of a decibel, whatever the name says: 600 means 6 dB.
float CBassManagementEfxMod::CentibelToGain(int32_t hundredthsOfDb) {
    return dsp_millibels_to_linear(hundredthsOfDb);
}

bool CBassManagementEfxMod::GetEffectId(std::vector<GUID>& ids) {
    // With both switches on, the boost is the one reported.
    ids.push_back(boost_.pending() ? kEffectBassBoost : kEffectBassManagement);
    return IsEnabled();
}

bool CBassManagementEfxMod::isSwitching() const { return boost_.changing() || redirect_.changing(); }

HRESULT CBassManagementEfxMod::reserve() {
    // Room for the longest look-ahead, because apply() sets the actual delay later and may change
    // it.
    others_.reserve(kSpeakerSlots, limiter_ref_state::kLongestDelayFrames);
    bands_.reserve(planeRate(), inFormat_.sampleRate, limiter_ref_state::kLongestDelayFrames);
    return S_OK;
}

// Every filter and the limiters are designed for the rate of the audio in the planes, which between a band
// split and its combine is the base rate.
void CBassManagementEfxMod::configure() {
    StreamFormat format = toStreamFormat(inFormat_);
    format.sampleRate = planeRate();
    source_.NegotiateFormat(format);
    StreamStatus status = kStreamOk;  // the source is float, so this stays
    manager_.emplace(status, source_);
    mixer_ = {};
    limiter_ref_init(limiter_,
                     {.sampleRate = static_cast<float>(planeRate()), .blockFrames = kLimiterFrames});
}

void CBassManagementEfxMod::selectSpeakers() {
    processedMask_ = playedSpeakers(outFormat_.maskOrDefault(), physicalMask_.live(), frontPairOnly_.live());

    // In front-pair mode no speaker counts as full-range, so the pair itself is managed. Otherwise
    // full-range speakers drop out but the LFE never does: processed speakers 0x3F with full-range
    // speakers 0x3 leave 0x3C, four channels.
    const uint32_t fullRange = frontPairOnly_.live() ? 0 : withoutLfe(fullRangeMask_.live());
    const uint32_t managed = processedMask_ & ~fullRange;
    manager_->NegotiateFormat({planeRate(), kSampleTypeFloat, CountChannels(managed), managed});
}

void CBassManagementEfxMod::apply() {
    // Comes first, because the limiting decision below reads the mask that this sets.
    selectSpeakers();
    manager_->enableBoost(boost_.live());
    manager_->SetBoostGain(CentibelToGain(boostGain_.live()));
    manager_->SetCrossover(boostCrossoverHz_.live());
    manager_->enableRedirect(redirect_.live());
    manager_->SetLfeCrossover(lfeCrossoverHz_.live());
    manager_->SetBassLevel(CentibelToGain(lfeLevel_.live()));
    manager_->Configure();

    if (boostCrossoverHz_.changed())
        mixer_.SetCrossover(static_cast<float>(boostCrossoverHz_.live()), static_cast<float>(planeRate()));
    // Bass that the low-pass kept from before the switch must not sound after it.
    if (boost_.changed())
        mixer_.clearLowpass();

    // The LFE's look-ahead starts from silence whenever limiting starts, and so do the others' delays.
    limiting_ = redirect_.live() && hasSpeaker(processedMask_, kLowFrequency);
    if (!limiting_)
        limiter_ref_clear_delay(limiter_);
    // Without limiting the LFE is not delayed, so the others must not be either; a delay left here
    // would put them behind it.
    setHoldBack(limiting_ ? limiter_.gain.delayFrames() : 0);
}

void CBassManagementEfxMod::setHoldBack(uint32_t frames) {
    others_.setDelay(frames);
    bands_.setDelay(frames);
}

// The three delays hold the same stretch of the stream, so they are emptied together; clearing
// just one would let old sound out of the others.
void CBassManagementEfxMod::clearAudio() {
    limiter_ref_clear_delay(limiter_);
    others_.clear();
    bands_.clear();
}

HRESULT CBassManagementEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    const HRESULT result = pull(frames, buffer);
    if (FAILED(result) || !(boost_.live() || redirect_.live()))
        return result;

    const SpeakerSet channels = buffer.realChannels();
    // At other rates just the filters are skipped; the limiting and the delays below do not depend
    // on this test.
    if (isPlaybackRate(inFormat_.sampleRate))
        treatSmallSpeakers({.status = 1, .frames = kChunkFrames, .channels = channels}, frames);
    // The flag comes from the format masks, so the buffer is asked as well whether it has an LFE
    // channel. If it has none, nothing is delayed.
    if (limiting_ && channels[kLowFrequency]) {
        limitLfe(channels[kLowFrequency], frames);
        holdBackTheRest(buffer, frames);
    }
    return result;
}

// The chunk is a copy, so moving its pointers on leaves the caller's set at the start of the block
// for the limiter. 1024 frames make eight chunks, and in each the mixer runs before the manager.
void CBassManagementEfxMod::treatSmallSpeakers(_AUDIOBUFFER chunk, uint32_t frames) {
    for (uint32_t left = frames; left >= kChunkFrames; left -= kChunkFrames) {
        mixer_.MixBassForSmallSpeakers(chunk, scratch_.data(), processedMask_, fullRangeMask_.live(),
                                       boost_.live());
        manager_->Read(chunk);
        advanceChannels(chunk.channels, kChunkFrames);
    }
}

void CBassManagementEfxMod::limitLfe(float* lfe, uint32_t frames) {
    for (uint32_t done = 0; done + kLimiterFrames <= frames; done += kLimiterFrames)
        limiter_ref_process(limiter_, std::array{lfe + done});
}

void CBassManagementEfxMod::holdBackTheRest(const EfxBuffer& buffer, uint32_t frames) {
    SpeakerSet rest = buffer.realChannels();
    // The limiter has already delayed the LFE; a second delay would put it behind the rest.
    rest[kLowFrequency] = nullptr;
    // Delays just the frames that limitLfe() went through: of 2500 frames, 2500 % 1024 = 452 are
    // left over and 2048 are delayed.
    const uint32_t limited = frames - frames % kLimiterFrames;
    others_.process(rest, limited);
    bands_.process(buffer, 0, limited);
}

}  // namespace qvapo
