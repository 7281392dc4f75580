/*
 * Turns one level per analysis period into gains in dB, by three separate controls: a foreground
 * tracker that follows a static curve, an automatic gain control, and an emphasis of the centre
 * channel. Their memory lies in structs that the caller owns, and the running gain of the first
 * two is passed in and returned. The init functions turn times into coefficients for one block
 * rate, so they must run before the steps and again when that rate changes. Initialising the
 * centre also zeroes its window and lift, so volume_leveller_select_curve has to follow it.
 */
#include "DSP/LumoDSP/EqDynamics/LevellerGain.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "DSP/Primitives/Kernels.h"

namespace qvapo {
namespace {

struct Breakpoint {
    float x;
    float y;
};

constexpr std::array<Breakpoint, 4> kBoostByStrength{
    {{0.0f, 0.0f}, {0.5f, 25.0f}, {0.74f, 37.0f}, {1.0f, 50.0f}}};
constexpr std::array<Breakpoint, 5> kWindowEdgeByAmount{
    {{0.0f, 0.0f}, {0.3f, 6.0f}, {0.5f, 9.0f}, {0.8f, 12.0f}, {1.0f, 12.0f}}};
constexpr std::array<Breakpoint, 4> kLiftByAmount{{{0.0f, 0.0f}, {0.5f, 0.0f}, {0.8f, 3.0f}, {1.0f, 6.0f}}};

// Picks the segment that holds x and draws a straight line across it: a strength of 0.62 lies
// halfway from 0.5 to 0.74 and gives a boost of 31 dB. An x outside the table is not clamped but
// extends the first or last segment. The x values must rise strictly, or the division fails.
template <size_t N>
float interpolate(const std::array<Breakpoint, N>& table, float x) {
    size_t upper = 1;
    while (upper + 1 < N && x > table[upper].x)
        ++upper;
    const Breakpoint& a = table[upper - 1];
    const Breakpoint& b = table[upper];
    return a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
}

/// A leveller_speed before the rate is known.
struct Speed {
    float ms;
    float kneeDb;
    float slopePerDb;

    // Just the coefficient depends on the block rate; the knee and slope are in dB and carry over.
    leveller_speed at(float blockRate) const {
        return {dsp_rise_time_to_coef(ms, blockRate), kneeDb, slopePerDb};
    }
};

struct ModeTuning {
    float maxGainFraction;
    float gateDb;
    float fastWeight;
    float fastFloorDb;
    Speed slowRise, fastFall, gainRise, gainFall;
};

constexpr ModeTuning kGentle{.maxGainFraction = 0.86f,
                             .gateDb = -72.0f,
                             .fastWeight = 0.5f,
                             .fastFloorDb = 8.0f,
                             .slowRise = {16000.0f, 18.0f, 0.25f},
                             .fastFall = {16000.0f, 14.0f, 0.25f},
                             .gainRise = {4000.0f, 9.0f, 0.2f},
                             .gainFall = {100.0f, 3.0f, 3.5f}};

constexpr ModeTuning kFirm{.maxGainFraction = 0.85f,
                           .gateDb = -60.0f,
                           .fastWeight = 0.6f,
                           .fastFloorDb = 24.0f,
                           .slowRise = {16000.0f, 22.0f, 0.25f},
                           .fastFall = {16000.0f, 20.0f, 0.3f},
                           .gainRise = {1000.0f, 18.0f, 0.1f},
                           .gainFall = {200.0f, 3.0f, 3.0f}};

// Any mode but the gentle one gets the firm tuning, LEVELLER_MODE_AGC included.
const ModeTuning& tuningOf(volume_leveller_mode mode) {
    return mode == LEVELLER_MODE_GENTLE ? kGentle : kFirm;
}

constexpr float kSlowFallMs = 40.0f;
constexpr float kHoldSeconds = 0.015f;  // so that a gap between two wave crests is no background
constexpr float kLevelToleranceDb = 0.0001f;

// Updates the background first, then the peak excursion measured against that new background.
// volume_leveller_gain_step builds its threshold from both.
void trackLevel(leveller_tracker& tracker, float levelDb) {
    const float aboveSlow = levelDb - tracker.slowDb;
    // The tolerance lets a steady level count as not falling, so rounding noise cannot use up the
    // hold.
    if (aboveSlow > -kLevelToleranceDb) {
        tracker.holdCounter = 0;
        tracker.slowDb += tracker.slowRise.step(aboveSlow);
    } else if (tracker.holdCounter < tracker.holdPeriods) {
        // The background stays put for holdPeriods periods in a row below it; at 100 periods per
        // second that is ceil(1.5) = 2, and the third one starts the fall.
        ++tracker.holdCounter;
    } else {
        tracker.slowDb += aboveSlow * tracker.slowFallCoef;
    }

    float excursionDb = levelDb - tracker.slowDb;
    // A higher excursion is taken at once, a lower one is approached by steps. The floor below
    // keeps the threshold clear of the background when the signal hardly varies.
    if (excursionDb < tracker.fastDb)
        excursionDb = tracker.fastDb + tracker.fastFall.step(excursionDb - tracker.fastDb);
    tracker.fastDb = std::max(excursionDb, tracker.fastFloorDb);
}

constexpr float kAgcSlowMs = 20000.0f;
constexpr float kAgcFastMs = 100.0f;
constexpr float kAgcLevelMs = 500.0f;
constexpr float kAgcOnsetMs = 100.0f;    // how long the gain moves fast after an onset
constexpr float kAgcNoBoostDb = -60.0f;  // the boost fades in from here ...
constexpr float kAgcFadeInPerDb = 0.1f;  // ... and is whole where silence ends

// A positive shortfall asks for boost, a negative one for cut. With a target of -20 dB, a level of
// -30 dB and a boostRatio of 0.25, the answer is 7.5 dB, unless maxBoostDb is lower.
float agcWantedGain(const leveller_agc_settings& settings, float levelDb) {
    const float shortfall = settings.targetDb - levelDb;
    return shortfall > 0.0f ? std::min((1.0f - settings.boostRatio) * shortfall, settings.maxBoostDb)
                            : std::max((1.0f - settings.cutRatio) * shortfall, -settings.maxCutDb);
}

constexpr float kCentreFloorDb = -74.0f;
constexpr Speed kCentreEnvelope{16000.0f, 24.0f, 0.25f};
constexpr Speed kCentreBoostRise{600.0f, 9.0f, 0.2f};
constexpr Speed kCentreBoostFall{400.0f, 3.0f, 2.0f};
constexpr float kCentreMaskedFallMs = 600.0f;
constexpr float kCentreActiveShare = 0.6f;  // of the way from its valleys to its peaks
constexpr float kCentreCeilingDb = -4.5f;

/// Follows the centre's peaks and valleys and returns whether it is now carrying something.
bool trackCentreActivity(leveller_centre& centre, float levelDb) {
    // Peaks are taken at once and slide down, valleys the other way round, so the two enclose the
    // recent levels.
    if (levelDb < centre.peakDb)
        centre.peakDb += centre.envelope.step(levelDb - centre.peakDb);
    else
        centre.peakDb = levelDb;

    if (levelDb > centre.valleyDb)
        centre.valleyDb += centre.envelope.step(levelDb - centre.valleyDb);
    else
        centre.valleyDb = levelDb;

    // With a valley of -60 dB and a peak of -20 dB, the centre counts as active from -36 dB,
    // provided that this is above the floor.
    const float activeDb = centre.valleyDb + kCentreActiveShare * (centre.peakDb - centre.valleyDb);
    return levelDb >= std::max(activeDb, centre.floorDb);
}

void followCentreBalance(leveller_centre& centre, float balanceDb) {
    const bool inWindow = balanceDb >= centre.windowLowerDb && balanceDb < centre.windowUpperDb;
    // Inside the window the target boost lifts the balance to the upper edge: with an edge of 6
    // dB, a balance of -2 dB asks for 8 dB. Outside it the target is 0, whether the centre already
    // stands out or is buried.
    const float distance = (inWindow ? centre.windowUpperDb - balanceDb : 0.0f) - centre.boostDb;
    if (distance > 0.0f)
        centre.boostDb += centre.boostRise.step(distance);
    else if (balanceDb > centre.windowLowerDb)
        centre.boostDb += centre.boostFall.step(distance);
    else
        centre.boostDb += centre.maskedFallCoef * distance;
}

}  // namespace

float leveller_boost_for_strength(float strength) { return interpolate(kBoostByStrength, strength); }

// Above the knee the gain drops by boostDb over 52 dB, reaching (maxGainFraction - 1) * boostDb at
// the reference level. A gentle 26 dB boost has slope 0.5 and runs from 22.36 dB at the knee to
// -3.64 dB at the reference.
leveller_curve leveller_make_curve(float boostDb, float referenceDb, volume_leveller_mode mode) {
    const float fraction = tuningOf(mode).maxGainFraction;
    return {.boostDb = boostDb,
            .maxGainFraction = fraction,
            .maxGainDb = fraction * boostDb,
            .kneeDb = referenceDb + leveller_curve::kFloorDb,
            .slope = 1.0f + boostDb / leveller_curve::kFloorDb};
}

// With a knee of 3 dB and a slope of 3.5, a distance of -5 dB has an excess of 2 and moves at 8
// times coef. The cap at 1 makes a large error land on its target instead of passing it. The sign
// of the distance is kept.
float leveller_speed::step(float distanceDb) const {
    const float excess = std::abs(distanceDb) - kneeDb;
    return (excess > 0.0f ? std::min((excess * slopePerDb + 1.0f) * coef, 1.0f) : coef) * distanceDb;
}

void leveller_tracker_init(leveller_tracker& tracker, volume_leveller_mode mode, float referenceDb,
                           float blockRate) {
    const ModeTuning& tuning = tuningOf(mode);
    tracker = {.gateDb = referenceDb + tuning.gateDb,
               .fastWeight = tuning.fastWeight,
               .fastFloorDb = tuning.fastFloorDb,
               .slowFallCoef = dsp_rise_time_to_coef(kSlowFallMs, blockRate),
               .holdPeriods = static_cast<uint32_t>(std::ceil(blockRate * kHoldSeconds)),
               .slowRise = tuning.slowRise.at(blockRate),
               .fastFall = tuning.fastFall.at(blockRate),
               .gainRise = tuning.gainRise.at(blockRate),
               .gainFall = tuning.gainFall.at(blockRate)};
    leveller_tracker_reset(tracker);
}

void leveller_tracker_reset(leveller_tracker& tracker) {
    // A full counter lets the background drop from 0 dB to the signal without waiting out a hold
    // first.
    tracker.holdCounter = tracker.holdPeriods;
    tracker.slowDb = 0.0f;
    tracker.fastDb = 0.0f;
}

float volume_leveller_gain_step(leveller_tracker& tracker, const leveller_curve& curve, float gainDb,
                                float levelDb, bool frozen) {
    // Under the gate or while frozen the tracker keeps its values, but the test below still runs
    // on them, so the gain can go on moving.
    if (levelDb >= tracker.gateDb && !frozen)
        trackLevel(tracker, levelDb);

    // With the excursion at its floor, the level must stand 4 dB above the background in the
    // gentle mode (8 * 0.5) and 14.4 dB in the firm one (24 * 0.6). A steady sound is caught up by
    // the background, fails this test and holds its gain.
    const bool foreground = levelDb >= tracker.fastDb * tracker.fastWeight + tracker.slowDb;
    if (!foreground)
        return gainDb;
    const float distance = curve.gainAt(levelDb) - gainDb;
    return gainDb + (distance > 0.0f ? tracker.gainRise : tracker.gainFall).step(distance);
}

void leveller_agc_init(leveller_agc& agc, float blockRate) {
    // The fields not named return to their defaults; the zero timer makes the first sound settle
    // fast even without an onset.
    agc = {.periodMs = 1000.0f / blockRate,
           .slowCoef = dsp_rise_time_to_coef(kAgcSlowMs, blockRate),
           .fastCoef = dsp_rise_time_to_coef(kAgcFastMs, blockRate),
           .levelCoef = dsp_rise_time_to_coef(kAgcLevelMs, blockRate)};
}

float leveller_agc_step(leveller_agc& agc, const leveller_agc_settings& settings, float gainDb,
                        float levelDb) {
    constexpr float kSilenceDb = leveller_agc::kSilenceDb;
    // An onset is a loud level while the smoothed one is still silent, so it is tested before the
    // smoothing below. It can last several periods, and restarting the timer on the first alone
    // lets the fast phase run out.
    const bool inOnset = agc.smoothedDb < kSilenceDb && levelDb > kSilenceDb;
    if (inOnset && !agc.inOnset)
        agc.timerMs = 0.0f;
    agc.inOnset = inOnset;
    agc.smoothedDb += (levelDb - agc.smoothedDb) * agc.levelCoef;

    if (agc.smoothedDb < kSilenceDb && levelDb < kSilenceDb) {
        // With a maxBoostDb of 10 dB, a level of -55 dB asks for 5 dB and -60 dB or less for none.
        const float faded = std::max((levelDb - kAgcNoBoostDb) * settings.maxBoostDb * kAgcFadeInPerDb, 0.0f);
        return gainDb + agc.fastCoef * (faded - gainDb);
    }

    const float distance = agcWantedGain(settings, levelDb) - gainDb;
    // At 10 ms per period this gives ten fast steps; silent periods return above and do not use
    // them up.
    const bool settling = agc.timerMs < kAgcOnsetMs;
    if (settling)
        agc.timerMs += agc.periodMs;
    // Speeds up a gain on its way down when the gain, not the input itself, takes the level over 0
    // dB.
    const bool overshooting =
        settings.fastRecovery && distance <= 0.0f && levelDb < 0.0f && levelDb + gainDb > 0.0f;
    return gainDb + (settling || overshooting ? agc.fastCoef : agc.slowCoef) * distance;
}

void leveller_centre_init(leveller_centre& centre, float referenceDb, float blockRate) {
    centre = {.floorDb = referenceDb + kCentreFloorDb,
              .envelope = kCentreEnvelope.at(blockRate),
              .boostRise = kCentreBoostRise.at(blockRate),
              .boostFall = kCentreBoostFall.at(blockRate),
              .maskedFallCoef = dsp_rise_time_to_coef(kCentreMaskedFallMs, blockRate)};
}

void leveller_centre_reset(leveller_centre& centre, float headroomDb) {
    // The extremes start crossed, so a first level from -100 to 0 dB becomes both valley and peak.
    // Window and lift are kept.
    centre.valleyDb = 0.0f;
    centre.peakDb = leveller_centre::kNoPeakDb;
    centre.boostDb = 0.0f;
    centre.headroomDb = headroomDb;
}

void volume_leveller_select_curve(leveller_centre& centre, float amount) {
    // An amount of 0.4 gives a window from -7.5 to 7.5 dB; the lift stays at 0 up to 0.5.
    centre.windowUpperDb = interpolate(kWindowEdgeByAmount, amount);
    centre.windowLowerDb = -centre.windowUpperDb;
    centre.liftDb = interpolate(kLiftByAmount, amount);
}

leveller_centre_gains volume_leveller_compute_gain(leveller_centre& centre, float centreDb, float othersDb,
                                                   float duckShare) {
    // While the centre is inactive its boost holds, so pauses in it do not pump the balance.
    if (trackCentreActivity(centre, centreDb))
        followCentreBalance(centre, centreDb - othersDb);
    const float emphasisDb = centre.boostDb + centre.liftDb;

    // Ducking takes its share off the centre too, so the centre's net rise is (1 - duckShare) *
    // emphasisDb. For 6 dB of emphasis, a share of 0.5 and a peak of -10 dB, the headroom is 2.5
    // dB. Less headroom applies at once, more is approached gradually.
    const float headroomDb = kCentreCeilingDb - ((1.0f - duckShare) * emphasisDb + centre.peakDb);
    if (headroomDb > centre.headroomDb)
        centre.headroomDb += (headroomDb - centre.headroomDb) * centre.boostFall.coef;
    else
        centre.headroomDb = headroomDb;

    return {.mainOffsetDb = -duckShare * emphasisDb, .centreDb = emphasisDb};
}

}  // namespace qvapo
