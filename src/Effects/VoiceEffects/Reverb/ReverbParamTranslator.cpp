/*
 * Turns a room, described in seconds, gains and angles, into the sample delays, taps and
 * coefficients that the network runs on. Update() walks a fixed table of steps and runs those
 * whose dirty bits are set; a step may set further bits for steps that come later. Most state
 * lives in the caller's settings, but the pan steps leave their shares in members for the gain
 * steps to use. The configuration must be set before Update(), as the steps read the rate and the
 * line lengths from it.
 */
#include "Effects/VoiceEffects/Reverb/ReverbParamTranslator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "Effects/VoiceEffects/Reverb/DecayFilter.h"
#include "Effects/VoiceEffects/Reverb/SampleCounts.h"

namespace qvapo {
namespace {

// The tuning. No two delays share a simple ratio, and the signs differ, so that the channels stay unrelated.

struct ReflectionTuning {
    // At 48000 Hz with a stretch of 1, a value of 0.1052 puts the second tap about 505 samples
    // after the first.
    float secondTap;  ///< in tenths of a second after the first, before stretching
    float combMs;     ///< before stretching
    float feedback;
    float trim;
};

// The index is that of the comb, which also decides the output it plays to.
constexpr std::array<ReflectionTuning, kReflectionCombs> kReflections{{
    {0.1052f, 3.651f, -0.4f, 1.05f},
    {0.0673f, 3.515f, +0.4f, 1.14f},
    {0.1737f, 3.795f, -0.4f, 0.84f},
    {0.2404f, 3.946f, -0.4f, 0.93f},
}};

struct TankTuning {
    // The first two lines have a tap less than a millisecond after the reverb delay, the other two
    // start about 5 ms after it.
    std::array<float, 2> tapSeconds;  ///< after the reverb delay
    std::array<float, 2> tapSigns;
};

constexpr std::array<TankTuning, kTankLines> kTank{{
    {{0, 0.002449f}, {+1, -1}},
    {{0.000839f, 0.002299f}, {-1, +1}},
    {{0.004864f, 0.009637f}, {+1, +1}},
    {{0.005624f, 0.009170f}, {-1, -1}},
}};

struct LateCombTuning {
    // Every tap of a zone lies beyond both taps of the zone before. UpdateSize() needs this, since
    // it measures each one from the later of those two.
    std::array<float, kLateZones> taps;  ///< as fractions of the comb's loop
    float tapGain;
};

constexpr std::array<LateCombTuning, kLateCombs> kLate{{
    {{0.0388f, 0.3684f, 0.5717f, 0.9417f}, 0.52f},
    {{0.0206f, 0.3166f, 0.6408f, 0.8517f}, 0.55f},
}};

// Keeps the loop of the late combs at a tenth of a second or more.
constexpr float kSmallestSize = 0.1f;
constexpr float kReflectionsLevel = 1.2f;
constexpr float kReverbLevel = 0.2f;
constexpr float kWidestVibrato = 0.22f;

/// The reflections spread out to fill the gap before the late reverb.
float stretchOf(const ReverbRoom& room) { return room.reverbDelaySeconds / 0.05f + 1; }

/// Each corner's share goes with the inverse of its squared distance.
std::array<float, 4> cornerGains(float x, float y) {
    constexpr float kCorner = 0.707f;
    std::array<float, 4> gains{};
    for (size_t corner = 0; corner < gains.size(); ++corner) {
        // Corners 0 and 1 lie at positive y, 2 and 3 at negative y, and the even ones at negative
        // x. An angle of 0 degrees points to positive y.
        const float dx = x - (corner % 2 == 0 ? -kCorner : kCorner);
        const float dy = y - (corner < 2 ? kCorner : -kCorner);
        const float distance = dx * dx + dy * dy;
        // Exactly on a corner the inverse would be infinite, so that corner takes everything.
        if (distance == 0) {
            gains = {};
            gains[corner] = 1;
            return gains;
        }
        gains[corner] = 1 / distance;
    }
    // Dividing by the sum makes the shares add up to 1. Straight ahead, at (0, 1), the two near
    // corners get about 0.427 each and the far ones 0.073.
    const float sum = std::accumulate(gains.begin(), gains.end(), 0.0f);
    for (float& gain : gains)
        gain /= sum;
    return gains;
}

}  // namespace

// The lengths follow the sample rate: at 48000 Hz the first zone has about 4800 samples and
// `second` 48000. The network sizes its lines from these, and the translator places taps and
// limits depths by them.
ReverbConfig ReverbConfig::forRate(uint32_t sampleRate, uint32_t channels) {
    const auto samples = [=](float seconds) {
        return static_cast<uint32_t>(toSampleCount(sampleRate * seconds));
    };
    return {.channels = channels,
            .sampleRate = sampleRate,
            .preDelay = samples(0.5404f),
            .firstZone = samples(0.1f),
            .second = samples(1),
            .modulation = samples(4),
            .tankDelays = {samples(0.048649f), samples(0.058005f), samples(0.070295f), samples(0.085238f)}};
}

void ComputePanGains(ReverbPan pan, std::span<float> gains, uint32_t channels) {
    const float radians = pan.degrees * 0.017453292f;
    // Spread draws the point towards the centre, where all shares are equal. At 30 degrees with a
    // spread of 0.5, x is 0.25, and two speakers get 0.375 and 0.625.
    const float x = std::sin(radians) * (1 - pan.spread);
    const float y = std::cos(radians) * (1 - pan.spread);
    // The number of gains limits the speakers too, so a set of two is balanced between left and
    // right even with four channels.
    const size_t speakers = std::clamp<size_t>(std::min<size_t>(gains.size(), channels), 1, 4);
    const auto shares =
        speakers == 2 ? std::array<float, 4>{(1 - x) * 0.5f, (1 + x) * 0.5f} : cornerGains(x, y);
    // With more gains than speakers the shares repeat, in step with the way the combs are dealt
    // out to the outputs.
    for (size_t k = 0; k < gains.size(); ++k)
        gains[k] = shares[k % speakers];
}

void CReverbParamTranslator::Update(ReverbSettings& settings, _HRVBPARAMS& params) {
    using Self = CReverbParamTranslator;
    struct Step {
        uint32_t causes;
        void (Self::*update)(ReverbSettings&, const ReverbRoom&);
        uint32_t consequences = 0;  ///< for the steps after it
    };
    constexpr uint32_t kDecayTimes = kDirtyDecay | kDirtyHighDecay | kDirtyLowDecay;
    // The order is part of the logic: a consequence can reach only steps further down, and one
    // that named an earlier step would be lost when the bits are cleared. A new size runs the
    // diffusion step, whose own consequences then run both gain steps.
    static constexpr Step kSteps[] = {
        {kDirtySize, &Self::UpdateSize, kDirtyDiffusion},
        {kDirtyDiffusion, &Self::UpdateDiffusion, kDirtyReflectionsGain | kDirtyReverbGain},
        {kDirtyRoomLowGain | kDirtyLowReference, &Self::UpdateLowShelf},
        {kDirtyRoomHighGain | kDirtyHighReference, &Self::UpdateHighShelf},
        {kDirtyEchoTime, &Self::UpdateEchoTime, kDecayTimes},
        {kDecayTimes | kDirtyHighReference | kDirtyLowReference, &Self::UpdateDecay},
        {kDirtyModulationTime, &Self::UpdateModulationTime, kDirtyModulationDepth},
        {kDirtyModulationDepth, &Self::UpdateModulationDepth},
        {kDirtyReflectionsDelay | kDirtyReverbDelay, &Self::UpdateReflectionsDelay, kDirtyReverbDelay},
        {kDirtyReverbDelay, &Self::UpdateReverbDelay},
        {kDirtyReflectionsPan, &Self::UpdateReflectionsPan, kDirtyReflectionsGain},
        {kDirtyReflectionsGain, &Self::UpdateReflectionsGain},
        {kDirtyReverbPan, &Self::UpdateReverbPan, kDirtyReverbGain},
        {kDirtyReverbGain | kDirtyEchoDepth, &Self::UpdateReverbGain},
        {kDirtyRoomGain, &Self::UpdateRoomGain},
    };

    for (const Step& step : kSteps) {
        if ((params.dirty & step.causes) != 0) {
            (this->*step.update)(settings, params.room);
            // Taking effect at once, these bits are seen by the tests of the steps that follow in
            // this same pass.
            params.dirty |= step.consequences;
        }
    }
    // Cleared only after all the steps, so the next call does no work for numbers that have not
    // changed.
    params.dirty = 0;
}

// Each zone begins with a copy of the last tap of the zone before, so a tap lies as far into its zone as it
// comes after that one.
void CReverbParamTranslator::UpdateSize(ReverbSettings& settings, const ReverbRoom& room) {
    const float size = std::max(kSmallestSize, room.size);
    // A tap stays at least one block short of the zone's end, so that a whole block can be read
    // without leaving the zone.
    const auto deepest = static_cast<int32_t>(zoneLength() - kReverbBlockFrames);
    float previous = 0;
    for (size_t zone = 0; zone < kLateZones; ++zone) {
        // Only the first zone's start shrinks with the size; the others stay at fixed places in
        // the late line.
        const float zoneStart = config_->firstZone * (zone == 0 ? size : 1) + zone * zoneLength();
        for (size_t e = 0; e < kLateCombs; ++e) {
            // With size 1 at 48000 Hz, zone 1 puts the first comb's tap (0.3684 - 0.0388) * 48000,
            // or about 15820 samples, after the zone's start.
            const int32_t depth = toSampleCount((kLate[e].taps[zone] - previous) * size * rate());
            settings.lateCombs[e].taps[zone] = toDelay(zoneStart + std::min(depth, deepest));
        }
        // The zone filter reads at the later of the two taps, the same point from which `previous`
        // measures the next zone. The two have to agree.
        if (zone < kZoneFilters)
            settings.zones[zone].tap =
                std::max(settings.lateCombs[0].taps[zone], settings.lateCombs[1].taps[zone]);
        previous = std::max(kLate[0].taps[zone], kLate[1].taps[zone]);
    }
    // A loop lasts `size` seconds, which is what the tap fractions refer to.
    for (LateCombSettings& comb : settings.lateCombs)
        comb.delay = toDelay(rate() * size);
}

// Full diffusion feeds the tank alone; none feeds the late combs alone, which repeat distinctly.
void CReverbParamTranslator::UpdateDiffusion(ReverbSettings& settings, const ReverbRoom& room) {
    const float d = room.diffusion;
    // The second tap also grows with the room's size, so a small room hears mostly the first.
    for (size_t k = 0; k < kTankLines; ++k)
        settings.tank[k].tapGains = {d * kTank[k].tapSigns[0], d * room.size * kTank[k].tapSigns[1]};
    for (size_t e = 0; e < kLateCombs; ++e) {
        settings.lateCombs[e].tapGain = (1 - d) * kLate[e].tapGain;
        // The feed into the tank is 0 at both ends and greatest in the middle: a diffusion of 0.5
        // gives 0.5.
        settings.lateCombs[e].feedGain = 2 * d * (1 - d);
    }
}

void CReverbParamTranslator::UpdateLowShelf(ReverbSettings& settings, const ReverbRoom& room) {
    // The input stage expects the reference as a fraction of the sample rate: 240 Hz at 48000 Hz
    // is 0.005.
    settings.highPass = {room.roomLowGain, room.lowReferenceHz / rate()};
}

void CReverbParamTranslator::UpdateHighShelf(ReverbSettings& settings, const ReverbRoom& room) {
    settings.lowPass = {room.roomHighGain, room.highReferenceHz / rate()};
}

void CReverbParamTranslator::UpdateEchoTime(ReverbSettings& settings, const ReverbRoom& room) {
    settings.echo.delay = toDelay(rate() * room.echoSeconds);
}

void CReverbParamTranslator::UpdateDecay(ReverbSettings& settings, const ReverbRoom& room) {
    const DecayLaw decay(room, rate());
    // Every loop has its own length, so each needs its own filter for all of them to decay at the
    // same pace.
    for (size_t k = 0; k < kTankLines; ++k)
        settings.tank[k].filter = decay.filterFor(config_->tankDelays[k]);
    for (LateCombSettings& comb : settings.lateCombs)
        comb.filter = decay.filterFor(comb.delay);
    // Zone 0 has no filter. Sound reaches a later zone through the filters before it, so each one
    // accounts only for the stretch since the previous zone's last tap. For zone 1, depths of
    // 15820 and 13334 give a mean of 14577. This reads the taps of UpdateSize(), which therefore
    // comes first in the table.
    for (uint32_t zone = 1; zone < kLateZones; ++zone) {
        const uint32_t meanTap = (settings.lateCombs[0].taps[zone] + settings.lateCombs[1].taps[zone]) / 2;
        const auto depth = static_cast<int32_t>(meanTap - config_->firstZone - zone * zoneLength());
        settings.zones[zone - 1].filter = decay.filterFor(depth);
    }
    // One pass through the echo takes the echo time, so its feedback is the decay over just that
    // time. This is why a new echo time marks the decay as dirty.
    settings.echo.feedback = decay.gainAfter(rate() * room.echoSeconds);
}

void CReverbParamTranslator::UpdateModulationTime(ReverbSettings& settings, const ReverbRoom& room) {
    // The period is in samples and is not rounded: 2 s at 48000 Hz is 96000.
    settings.modulation.period = rate() * room.modulationSeconds;
}

// The swing of the delay grows with its period, so that the swing of the pitch does not depend on it.
void CReverbParamTranslator::UpdateModulationDepth(ReverbSettings& settings, const ReverbRoom& room) {
    // A sine of amplitude A and period T has a steepest slope of 2 pi A / T, so dividing by 2 pi
    // leaves a slope of 0.22 at full depth for any period. With a period of 1 s that is 0.035 s,
    // or about 1681 samples at 48000 Hz.
    const float seconds =
        room.modulationDepth * kWidestVibrato * room.modulationSeconds / (2 * std::numbers::pi_v<float>);
    settings.modulation.depth = std::min<float>(seconds * rate(), config_->modulation);
}

void CReverbParamTranslator::UpdateReverbDelay(ReverbSettings& settings, const ReverbRoom& room) {
    for (size_t i = 0; i < kReflectionCombs; ++i) {
        // A reverb delay of 0.05 s doubles the stretch, so the first comb goes from 3.651 ms to
        // 7.302 ms.
        settings.reflections[i].delay = toDelay(rate() * kReflections[i].combMs * stretchOf(room) / 1000);
        settings.reflections[i].feedback = kReflections[i].feedback;
    }
    for (size_t k = 0; k < kTankLines; ++k) {
        // The tank taps sit behind the reverb delay but are not stretched, so their spacing stays
        // as tuned.
        std::ranges::transform(kTank[k].tapSeconds, settings.tank[k].taps.begin(), [&](float seconds) {
            return toDelay((room.reverbDelaySeconds + seconds) * rate());
        });
    }
}

void CReverbParamTranslator::UpdateReflectionsDelay(ReverbSettings& settings, const ReverbRoom& room) {
    // The combs share the first tap and part at the second. With a reverb delay of 0.05 s at 48000
    // Hz the first comb's second tap comes about 1010 samples later. It depends on the reverb
    // delay through the stretch, so either delay runs this step.
    const uint32_t first = toDelay(rate() * room.reflectionsDelaySeconds);
    for (size_t i = 0; i < kReflectionCombs; ++i) {
        settings.reflections[i].taps = {
            first, first + toDelay(stretchOf(room) * 0.1f * rate() * kReflections[i].secondTap)};
    }
}

void CReverbParamTranslator::UpdateReflectionsPan(ReverbSettings&, const ReverbRoom& room) {
    // Only the shares are stored here; UpdateReflectionsGain() puts them into the settings, so it
    // must run afterwards.
    ComputePanGains(room.reflectionsPan, reflectionsPan_, config_->channels);
}

void CReverbParamTranslator::UpdateReflectionsGain(ReverbSettings& settings, const ReverbRoom& room) {
    const float gain = room.reflectionsGain * kReflectionsLevel;
    // With even shares of 0.25 and a gain of 1, the first comb gets 0.25 * 1.05 * 1.2 = 0.315.
    for (size_t i = 0; i < kReflectionCombs; ++i)
        settings.reflections[i].outputGain = reflectionsPan_[i] * kReflections[i].trim * gain;
}

void CReverbParamTranslator::UpdateReverbPan(ReverbSettings&, const ReverbRoom& room) {
    // Two calls, since each set is shared out according to its own number of gains.
    ComputePanGains(room.reverbPan, tankPan_, config_->channels);
    ComputePanGains(room.reverbPan, lateCombPan_, config_->channels);
}

void CReverbParamTranslator::UpdateReverbGain(ReverbSettings& settings, const ReverbRoom& room) {
    const float gain = room.reverbGain * kReverbLevel;
    for (size_t k = 0; k < kTankLines; ++k)
        settings.tank[k].outputGain = gain * tankPan_[k];
    for (size_t e = 0; e < kLateCombs; ++e)
        settings.lateCombs[e].outputGain = gain * lateCombPan_[e];
    // Less diffusion makes the echo louder, up to twice the depth but never above 1. A depth of
    // 0.6 gives 0.9 at a diffusion of 0.5, and 1 instead of 1.2 at 0. A change of diffusion must
    // therefore run this step too.
    settings.echo.outputGain = std::min((2 - room.diffusion) * room.echoDepth, 1.0f);
}

void CReverbParamTranslator::UpdateRoomGain(ReverbSettings& settings, const ReverbRoom& room) {
    // The room gain acts on the input, so sound already in the lines keeps its level when it
    // changes.
    settings.inputGain = room.roomGain;
}

}  // namespace qvapo
