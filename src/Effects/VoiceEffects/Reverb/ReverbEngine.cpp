/*
 * Runs the reverb network block by block and steers its cross-fades. Init() lays out one
 * allocation for the lines, and Process() returns false until that has succeeded. Each block
 * enters the pre-delay, passes the reflection combs into the late line, and is read from there by
 * the tank and the zones. New settings wait in pending_, become target_, and then reach one
 * component after another as fading_ counts up. CFloatReverbEngine wraps this with the translation
 * of room parameters and a count of silent frames that tells when the tail is over.
 */
#include "Effects/VoiceEffects/Reverb/ReverbEngine.h"

#include "DSP/Primitives/Float4.h"
#include "Effects/VoiceEffects/Reverb/SampleCounts.h"

namespace qvapo {
namespace {

/// Gives a speaker, if it is there, a quarter of each of its two neighbours.
void deriveChannel(float* derived, float* a, float* b, uint32_t n) {
    if (!derived)
        return;
    // What the derived speaker gains, the neighbours lose, so the sum stays the same: a = 1 and b
    // = 0 give 0.25, 0.75 and 0. The derived value has to be stored first, while a and b are still
    // unscaled.
    forEachSample(n, [=](auto at) {
        at.store(derived, (at.load(a) + at.load(b)) * 0.25f);
        at.store(a, at.load(a) * 0.75f);
        at.store(b, at.load(b) * 0.75f);
    });
}

}  // namespace

bool CFloatReverbDspEngine::Init(const ReverbConfig& config) {
    if (memory_ && config == config_)
        return true;
    // The old memory goes before config_ changes, so a failure below leaves the engine empty and
    // Process() returning false.
    Free();
    config_ = config;
    current_ = {};
    pending_.reset();
    fading_ = kNoComponent;
    // layOut() reads config_, which must be set by now. This first pass has no memory and only
    // adds up the size. Zero channels are refused because ProcessReflections() divides by the
    // count.
    if (config.channels == 0 || !memory_.allocate(layOut({}).size()))
        return false;
    componentCount_ = layOut(ReverbLayout(memory_.samples())).components();
    return true;
}

// The diffuser comes last: its lengths are primes, and would put any line after it out of alignment.
ReverbLayout CFloatReverbDspEngine::layOut(ReverbLayout layout) {
    // The order of these calls decides both where each line lies in memory and which number each
    // component gets, and so the order of the cross-fade.
    LayoutInputLines(layout);
    for (ReflectionComb& comb : reflections_)
        comb.LayoutCombLine(config_.sampleRate, layout);
    tank_.Layout(config_, layout);
    zones_.Layout(config_, layout);
    echo_.Layout(config_.sampleRate, layout);
    modulation_.Layout(config_.sampleRate, layout);
    diffuser_.Layout(config_.sampleRate, layout);
    return layout;
}

void CFloatReverbDspEngine::LayoutInputLines(ReverbLayout& layout) {
    preDelay_ = {layout, toGranules(config_.preDelay)};
    late_ = {layout, toGranules(config_.firstZone + config_.second)};
    feed_ = layout.take(kReverbBlockFrames);
}

void CFloatReverbDspEngine::Free() {
    // preDelay_, late_ and feed_ keep their old pointers, which is why Process() and Clear() test
    // memory_ first.
    memory_.release();
    ReleaseDiffuser();
}

void CFloatReverbDspEngine::Clear() {
    if (!memory_)
        return;
    input_.Clear();
    preDelay_.clear();
    late_.clear();
    dsp_buffer_clear(feed_, kReverbBlockFrames);
    std::ranges::for_each(reflections_, &ReflectionComb::Clear);
    modulation_.Clear();
    echo_.Clear();
    diffuser_.Clear();
    tank_.Clear();
    zones_.Clear();
}

void CFloatReverbDspEngine::SetParams(const ReverbSettings& settings, bool reset) {
    // The input stage takes the settings at once in both cases, since it glides by itself and does
    // not wait for a turn.
    input_.SetParams(settings, reset);
    if (reset)
        current_ = settings;
    else
        pending_ = settings;
}

bool CFloatReverbDspEngine::Process(const float* in, bool hasInput, const ReverbOutputs& outputs,
                                    uint32_t n) {
    if (!memory_ || !isReverbBlock(n))
        return false;
    // Waiting settings start only between two cross-fades, so target_ does not change while
    // components are still moving to it.
    if (pending_ && fading_ == kNoComponent)
        startCrossfade();
    ProcessBlock(in, hasInput, outputs, n);
    if (fading_ != kNoComponent)
        advanceCrossfade(n);
    return true;
}

void CFloatReverbDspEngine::startCrossfade() {
    // Emptying pending_ makes room for settings that arrive during this cross-fade; they start
    // when it is over.
    target_ = pending_.value_or(current_);
    pending_.reset();
    fading_ = 0;
    fade_ = {};
}

void CFloatReverbDspEngine::advanceCrossfade(uint32_t n) {
    // A fade that ends within this block hands over to the next component, which begins with the
    // following block. After the last number fading_ returns to kNoComponent.
    if (!fade_.endsWithin(n)) {
        fade_.remaining -= n;
        return;
    }
    fade_ = {};
    if (++fading_ == componentCount_)
        fading_ = kNoComponent;
}

void CFloatReverbDspEngine::ProcessBlock(const float* in, bool hasInput, const ReverbOutputs& outputs,
                                         uint32_t n) {
    input_.WriteInput(preDelay_, in, hasInput, n);
    // The reflection combs share this buffer one after another, so it starts at zero.
    ReverbBlock sum{};
    ProcessReflections(outputs, n, sum.data());
    ProcessLateInput(n, sum.data());
    // The tank runs before the zones, so it finds in feed_ what the late combs left there in the
    // previous block. Clear() silences feed_ for the same reason.
    ProcessTank(outputs, n);
    ProcessZones(outputs, n);
    DeriveChannels(outputs, n);
}

void CFloatReverbDspEngine::ProcessReflections(const ReverbOutputs& outputs, uint32_t n, float* sum) {
    for (size_t i = 0; i < kReflectionCombs; ++i) {
        ReflectionComb& comb = reflections_[i];
        // With two channels combs 0 and 2 go to the first output, 1 and 3 to the second.
        // ComputePanGains() repeats its shares in the same pattern.
        float* const out = outputs[i % config_.channels];
        if (fading_ == comb.component())
            comb.CrossfadeDelayTaps(current_.reflections[i], target_.reflections[i], preDelay_, sum, out, n,
                                    fade_);
        else
            comb.ProcessCombLine(current_.reflections[i], preDelay_, sum, out, n);
    }
}

void CFloatReverbDspEngine::ProcessLateInput(uint32_t n, const float* sum) {
    ReverbBlock block;
    float* const signal = block.data();
    if (fading_ == modulation_.component())
        modulation_.ProcessCrossfade(current_.modulation, target_.modulation, sum, signal, n, fade_);
    else
        modulation_.Process(current_.modulation, sum, signal, n);

    if (fading_ == echo_.component())
        echo_.ProcessCrossfade(current_.echo, target_.echo, signal, signal, n, fade_);
    else
        echo_.Process(current_.echo, signal, signal, n);

    diffuser_.Process(signal, n);
    // The block is written and the position moved on before the tank and the zones read the line.
    WriteDelayLine(late_, late_.position, signal, n);
    late_.advance(n);
}

void CFloatReverbDspEngine::ProcessTank(const ReverbOutputs& outputs, uint32_t n) {
    // The tank holds more than one component number, so it is asked whether the number is its own
    // and is also told which one fades.
    if (tank_.has(fading_))
        tank_.ProcessCrossfade(current_, target_, late_, feed_, outputs, fading_, n, fade_);
    else
        tank_.Process(current_, late_, feed_, outputs, n);
}

void CFloatReverbDspEngine::ProcessZones(const ReverbOutputs& outputs, uint32_t n) {
    if (zones_.has(fading_))
        zones_.ProcessCrossfade(current_, target_, late_, feed_, outputs, fading_, n, fade_);
    else
        zones_.Process(current_, late_, feed_, outputs, n);
}

void CFloatReverbDspEngine::DeriveChannels(const ReverbOutputs& outputs, uint32_t n) {
    // The order matters, as the front speakers give twice. A lone 1 in the front left becomes 0.25
    // in the centre, then 0.1875 in the side left, and keeps 0.5625.
    deriveChannel(outputs[kReverbCentre], outputs[kReverbFrontLeft], outputs[kReverbFrontRight], n);
    deriveChannel(outputs[kReverbSideLeft], outputs[kReverbFrontLeft], outputs[kReverbBackLeft], n);
    deriveChannel(outputs[kReverbSideRight], outputs[kReverbFrontRight], outputs[kReverbBackRight], n);
}

bool CFloatReverbEngine::Init(uint32_t sampleRate, uint32_t channels) {
    config_ = ReverbConfig::forRate(sampleRate, channels);
    // The translator keeps a pointer to this object's own config_, which is why the class cannot
    // be copied.
    translator_.setConfig(&config_);
    return network_.Init(config_);
}

void CFloatReverbEngine::Free() {
    translator_.setConfig(nullptr);
    network_.Free();
}

void CFloatReverbEngine::SetParams(CHRvbControl& control, bool reset) {
    // Only the dirty groups are rewritten, so settings_ has to carry the others from call to call.
    translator_.Update(settings_, control);
    network_.SetParams(settings_, reset);
    tailFrames_ = toSampleCount(config_.sampleRate * control.room.decaySeconds);
}

bool CFloatReverbEngine::Process(const float* in, bool hasInput, const ReverbOutputs& outputs, uint32_t n) {
    const bool processed = network_.Process(in, hasInput, outputs, n);
    // At 48000 Hz with a decay of one second, 375 silent blocks of 128 frames still return true
    // and the 376th returns false. Input, or a block that was not processed, starts the count
    // again.
    silentFrames_ = processed && !hasInput ? silentFrames_ + n : 0;
    return processed && silentFrames_ <= tailFrames_;
}

}  // namespace qvapo
