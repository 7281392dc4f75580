#pragma once

#include "DSP/LumoDSP/VoiceCapture/MicBeamPlusState.h"

// How the direction-finding beam former follows its sources. A hop yields at most one direction: that of
// the line through the candidates which no other known source explains.

namespace qvapo {

/// Lets every track's weight decay, and drops the tracks that have too little left.
void micbeam_plus_age_tracks(MicBeamPlusState& state);

/// Takes a hop's candidates through all the stages below.
void micbeam_plus_track_sources(MicBeamPlusState& state);

/// Finds the tracks that each candidate fits, and the winner: the one that most of them fit.
void micbeam_plus_classify_candidates(MicBeamPlusState& state);

/// Drops the candidates that belong to another track than the winner, and credits the tracks for them.
void micbeam_plus_prune_candidates(MicBeamPlusState& state);

/// Updates the track that the candidates' direction belongs to and returns it; kNoTrack if they show none.
MicBeamTrack micbeam_plus_find_direction(MicBeamPlusState& state);

/// How well the candidates agree with each whole delay. `response` has an odd size, and delay 0 in its
/// middle.
void micbeam_plus_steered_response(std::span<float> response, std::span<const MicBeamCandidate> candidates,
                                   float meanIntercept);

struct MicBeamLine {
    float slope = 0;
    float intercept = 0;
    float residual = 0;  ///< the sum of the squared errors
};

/// By least squares. Candidates without a spread of frequencies give slope 0 and intercept -1.
MicBeamLine micbeam_plus_fit_line(std::span<const MicBeamCandidate> candidates);

/// For a direction in the beam: if it is `outside` that has moved there, the target inherits that track.
bool micbeam_plus_hand_over_inside(MicBeamPlusSource& outside, MicBeamPlusSource& target, float slope,
                                   const MicBeamPlusGeometry& geometry);

/// The reverse, for a direction outside the beam. A target that has only just left it stays the target:
/// then `chosen` becomes kTargetTrack and nothing is handed over.
bool micbeam_plus_hand_over_outside(MicBeamPlusSource& target, MicBeamPlusSource& outside,
                                    MicBeamTrack& chosen, float slope, const MicBeamPlusGeometry& geometry);

}  // namespace qvapo
