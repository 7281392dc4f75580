#pragma once

#include <cstdint>

// The control side of the volume leveller: trackers that take one level per analysis period and answer
// with a gain. Everything is in dB; `blockRate` is analysis periods per second.

namespace qvapo {

enum volume_leveller_mode : uint32_t {
    LEVELLER_MODE_GENTLE = 0,  ///< rises slowly and follows the signal down to -72 dB
    LEVELLER_MODE_FIRM = 1,    ///< rises four times as fast and ignores what lies below -60 dB
    LEVELLER_MODE_AGC = 2,     ///< steers towards a target level instead of following the curve
};

/// The static curve: full boost up to the knee, then less and less as the level rises.
struct leveller_curve {
    static constexpr float kFloorDb = -52.0f;  ///< the knee, against the reference level

    float boostDb = 0.0f;
    float maxGainFraction = 0.0f;  ///< the share of the boost that is ever applied
    float maxGainDb = 0.0f;
    float kneeDb = 0.0f;
    float slope = 1.0f;  ///< dB out per dB in, above the knee

    float gainAt(float levelDb) const {
        return levelDb > kneeDb ? maxGainDb + (levelDb - kneeDb) * (slope - 1.0f) : maxGainDb;
    }
};

/// The curve's boost for a strength from 0 to 1.
float leveller_boost_for_strength(float strength);

leveller_curve leveller_make_curve(float boostDb, float referenceDb, volume_leveller_mode mode);

/// A smoothing coefficient that grows with the distance still to go, so that large errors do not linger.
struct leveller_speed {
    float coef = 0.0f;
    float kneeDb = 0.0f;      ///< the distance from which it grows ...
    float slopePerDb = 0.0f;  ///< ... by this much of itself

    /// The move of one period towards a value `distanceDb` away.
    float step(float distanceDb) const;
};

/// Tells foreground from background, and moves the gain along the curve only during foreground: pauses
/// and steady noise are never pulled up, and neither is a steady tone.
struct leveller_tracker {
    float gateDb = 0.0f;
    float fastWeight = 0.0f;
    float fastFloorDb = 0.0f;
    float slowFallCoef = 0.0f;
    uint32_t holdPeriods = 0;
    leveller_speed slowRise, fastFall, gainRise, gainFall;

    uint32_t holdCounter = 0;
    float slowDb = 0.0f;  ///< the background: falls quickly, rises slowly
    float fastDb = 0.0f;  ///< how far recent peaks stood above the background
};

void leveller_tracker_init(leveller_tracker& tracker, volume_leveller_mode mode, float referenceDb,
                           float blockRate);
void leveller_tracker_reset(leveller_tracker& tracker);

/// Returns the gain that follows `gainDb`. While `frozen`, the levels are not tracked.
float volume_leveller_gain_step(leveller_tracker& tracker, const leveller_curve& curve, float gainDb,
                                float levelDb, bool frozen);

struct leveller_agc_settings {
    float targetDb;
    float maxBoostDb;
    float maxCutDb;
    float boostRatio;   ///< the share of a shortfall that is left uncorrected
    float cutRatio;     ///< the same for an excess
    bool fastRecovery;  ///< from a gain that takes the level above 0 dB
};

/// A slow automatic gain control that settles quickly at the start of a sound.
struct leveller_agc {
    static constexpr float kSilenceDb = -50.0f;

    float periodMs = 0.0f;
    float slowCoef = 0.0f;
    float fastCoef = 0.0f;
    float levelCoef = 0.0f;

    float timerMs = 0.0f;  ///< since the last onset
    float smoothedDb = kSilenceDb;
    bool inOnset = false;
};

void leveller_agc_init(leveller_agc& agc, float blockRate);

/// Returns the gain that follows `gainDb`.
float leveller_agc_step(leveller_agc& agc, const leveller_agc_settings& settings, float gainDb,
                        float levelDb);

/// Raises the front centre against the other channels while it is active but close to being masked.
struct leveller_centre {
    static constexpr float kNoPeakDb = -100.0f;

    float floorDb = 0.0f;
    leveller_speed envelope, boostRise, boostFall;
    float maskedFallCoef = 0.0f;

    // The centre is boosted to the upper edge while its level against the rest lies in this window.
    float windowUpperDb = 0.0f;
    float windowLowerDb = 0.0f;
    float liftDb = 0.0f;  ///< a constant boost on top

    float valleyDb = 0.0f;
    float peakDb = kNoPeakDb;
    float boostDb = 0.0f;
    float headroomDb = 0.0f;  ///< the most levelling gain that the boosted centre's peaks allow
};

struct leveller_centre_gains {
    float mainOffsetDb;  ///< for every channel
    float centreDb;      ///< for the centre, on top of that
};

void leveller_centre_init(leveller_centre& centre, float referenceDb, float blockRate);
void leveller_centre_reset(leveller_centre& centre, float headroomDb);

/// Chooses the window and the lift for an amount from 0 to 1.
void volume_leveller_select_curve(leveller_centre& centre, float amount);

/// One period of centre emphasis, of which `duckShare` is made by lowering the other channels.
leveller_centre_gains volume_leveller_compute_gain(leveller_centre& centre, float centreDb, float othersDb,
                                                   float duckShare);

}  // namespace qvapo
