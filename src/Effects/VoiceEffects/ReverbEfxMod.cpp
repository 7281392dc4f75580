/*
 * Adds reverb to audio pulled from upstream. Process() first has the upstream module fill the
 * caller's buffer, then works on it in place, block by block: the played speakers are mixed into a
 * mono send, the streaming chain turns that into four wet channels, and these are mixed back at
 * the set gain. Settings wait as pending values until apply() turns them into the switch, the
 * gain, the speaker mask and the room. The chain exists only between reserve() and release(), and
 * its source reads straight from the send buffer, so the two must live and go together.
 */
#include "Effects/VoiceEffects/ReverbEfxMod.h"

#include "Effects/VoiceEffects/Reverb/ReverbBus.h"
#include "Module/EffectTypes.h"
#include "Module/PlayedSpeakers.h"

namespace qvapo {
namespace {

// Counted in units of 100 ns: 800,000 x 100 ns = 80 ms.
constexpr uint32_t kLongestBlock = 800'000;  // 80 ms

StreamFormat quadAt(uint32_t sampleRate) { return {sampleRate, kSampleTypeFloat, 4, kMaskQuad}; }

WorkBuffer blockFor(uint32_t mask) {
    return {{.channelCount = CountChannels(mask), .channelMask = mask}, {.frames = kReverbBlockFrames}};
}

}  // namespace

CReverbEfxMod::ReverbChain::ReverbChain(uint32_t sampleRate)
    : source(quadAt(sampleRate)), plug(source, kLongestBlock), sink(plug) {
    sink.SetFormat({sampleRate, kSampleTypeFloat, 1, kMaskMono});
    plug.NegotiateFormat(quadAt(sampleRate));  // above its range, it settles at its highest rate
}

CReverbEfxMod::CReverbEfxMod(uint32_t controlWord)
    : CSettingsEfxMod({.blockSize = kReverbBlockFrames,
                       .formats = Formats::ProposedOrSuggest,
                       .effect = kEffectEnvironmental}) {
    SetControlWord(controlWord);
    bindEnable(kReverbEnableKey);
    bind(level_);
    room_.withAll([this](auto&... settings) { bind(settings...); });
    bind(speakerOverride_, frontPairOnly_, gameSet_, gameEnable_);
    watch(physicalSpeakers_.key());
}

// ---- Speakers

HRESULT CReverbEfxMod::initialize() {
    if (!overridePhysicalSpeakers())
        load(physicalSpeakers_);
    return S_OK;
}

// The key is compared first because overridePhysicalSpeakers() also writes the mask. While an
// override is set, a new endpoint mask is dropped and the override is put in place again.
void CReverbEfxMod::onChange(const PROPERTYKEY& key, const PROPVARIANT& value) {
    if (sameKey(key, physicalSpeakers_.key()) && !overridePhysicalSpeakers())
        physicalSpeakers_.accept(key, value);
}

/// The override is no change of the speakers: it takes effect when the mask is next worked out.
bool CReverbEfxMod::overridePhysicalSpeakers() {
    const uint32_t mask = speakerOverride_.pending();
    if (mask == 0)
        return false;
    physicalSpeakers_.reset(mask);
    return true;
}

// The stream's own mask is kept apart because the stored formats carry only the played speakers.
// Working a later mask out from those could never bring a speaker back. Both settings are
// committed here since the mask is needed before apply() runs.
HRESULT CReverbEfxMod::SetFormats(EfxFormat in, EfxFormat out) {
    streamMask_ = CopyFormatFillMask(out, in).channelMask;
    physicalSpeakers_.commit(false);
    frontPairOnly_.commit(false);
    return SetFormatsForMask(in, out);
}

// Calls the base class directly: going through this class's SetFormats() would overwrite
// streamMask_ with the reduced mask.
HRESULT CReverbEfxMod::SetFormatsForMask(EfxFormat in, EfxFormat out) {
    const uint32_t mask = playedSpeakers(streamMask_, physicalSpeakers_.live(), frontPairOnly_.live());
    return CSettingsEfxMod::SetFormats(in.withSpeakers(mask), out.withSpeakers(mask));
}

// ---- Life cycle

HRESULT CReverbEfxMod::reserve() {
    release();
    // No chain is an accepted result here: isProcessing() tests the same rate, so Process() then
    // passes the audio on unchanged.
    if (!isPlaybackRate(inFormat_.sampleRate))
        return S_OK;
    // The buffers must exist before the chain, which is given the address of the send's samples.
    send_ = blockFor(kMaskMono);
    return_ = blockFor(kMaskQuad);
    return CreateReverbChain(planeRate());
}

HRESULT CReverbEfxMod::CreateReverbChain(uint32_t sampleRate) {
    chain_ = std::make_unique<ReverbChain>(sampleRate);
    // Set once for all blocks, so send_ must not be reallocated while this chain exists.
    chain_->source.setData({.frames = kReverbBlockFrames, .channels = {send_.samples().data()}});
    return chain_->plug.SetState(kStreamRunning) >= 0 ? S_OK : E_OUTOFMEMORY;
}

void CReverbEfxMod::release() {
    // The chain goes first, as its source still points into send_.
    chain_.reset();
    send_ = {};
    return_ = {};
}

void CReverbEfxMod::apply() {
    updateSwitch();
    gain_ = millibelsToGain(level_.live());
    // physicalSpeakers_ is not bound, so it has to be committed here before changed() can tell
    // anything.
    physicalSpeakers_.commit(false);
    if (physicalSpeakers_.changed() || frontPairOnly_.changed())
        SetFormatsForMask(inFormat_, outFormat_);
    ApplyReverbProperties();
}

void CReverbEfxMod::ApplyReverbProperties() {
    // Takes the rate that the plug settled at, which can be lower than the one asked for: delays
    // counted for 192 kHz would be twice too long in an engine at 96 kHz.
    if (chain_)
        chain_->plug.setRoom(room_.room(chain_->plug.sourceFormat().sampleRate));
}

void CReverbEfxMod::clearAudio() {
    if (chain_)
        chain_->plug.clearTail();
}

// While the game set is selected, the switch that moved last decides. Only real changes count, and a lock is
// none.
void CReverbEfxMod::updateSwitch() {
    // With the own switch on and the game switch off, selecting the game set stops the reverb;
    // turning the own switch off and on again then starts it. If both move at once, the game
    // switch wins. If nothing moves, running_ stays as it was.
    const Switches now{enable_.live(), gameSet_.live(), gameEnable_.live()};
    const Switches before = std::exchange(switches_, now);
    if (now.gameSet && (!before.gameSet || now.game != before.game))
        running_ = now.game;
    else if (!now.gameSet || now.own != before.own)
        running_ = now.own;
}

// ---- Audio

HRESULT CReverbEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    // Pulled even when the reverb is off, since the module must still hand on the upstream audio.
    const HRESULT result = pull(frames, buffer);
    if (FAILED(result) || !isProcessing())
        return result;
    if (!chain_)
        return E_FAIL;

    SpeakerSet speakers = buffer.realChannels(outFormat_.channelMask);
    for (uint32_t left = frames; left >= kReverbBlockFrames; left -= kReverbBlockFrames) {
        processBlock(speakers);
        advanceChannels(speakers, kReverbBlockFrames);
    }
    return result;
}

void CReverbEfxMod::processBlock(const SpeakerSet& speakers) {
    float* const send = send_.samples().data();
    // The return mix of the block before used this memory as scratch, so it holds leftovers.
    send_.clear();
    mixReverbSend(send, speakers, kReverbBlockFrames);

    // The wet buffer borrows return_'s planes, so Read() delivers straight into the memory that
    // the return mix reads.
    _AUDIOBUFFER wet{.frames = kReverbBlockFrames, .channels = return_.descriptor().data};
    chain_->plug.Read(wet);

    // The reverb has taken the send by now, which leaves its memory free.
    mixReverbReturn(speakers, outFormat_.channelMask, return_.descriptor().data, gain_, send,
                    kReverbBlockFrames);
}

}  // namespace qvapo
