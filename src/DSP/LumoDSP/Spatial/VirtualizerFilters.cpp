#include "DSP/LumoDSP/Spatial/VirtualizerFilters.h"

#include <array>

#include "DSP/LumoDSP/Spatial/HeadModel.h"

// Every filter is the head model behind a treble shelf that both ears share, so the voicing never touches
// the interaural cues. A filter's voicing is stated as its newest coefficient at 48 kHz; the shelf gain
// that gives it serves the other rates too.

namespace qvapo {
namespace {

struct TapCounts {
    uint32_t sampleRate;
    size_t front, side, back, backCentre, narrowCross, standardCross;
};

constexpr std::array kTapCounts{TapCounts{48000, 60, 80, 72, 48, 64, 64},
                                TapCounts{44100, 56, 72, 68, 44, 60, 60},
                                TapCounts{22050, 28, 36, 32, 24, 24, 32}};
constexpr TapCounts kVoicingCounts = kTapCounts[0];
constexpr double kVoicingRate = kVoicingCounts.sampleRate;

struct PairVoicing {
    double azimuthDegrees;
    double newestTap;     ///< of the sum and of the difference filter
    double differenceDc;  ///< the sum filter's DC gain is always 0.5
};

constexpr PairVoicing kFront{30, 0.58975, -0.0115};
constexpr PairVoicing kSide{90, 0.71386, -0.0400};
constexpr PairVoicing kBack{135, 0.43218, -0.0501};

constexpr double kEarDc = 0.5;
constexpr double kBehindDegrees = 180;
constexpr double kRoomBackCentreNewestTap = 0.19408;
constexpr double kSpeakerBackCentreNewestTap = 0.16476;

constexpr double kNarrowDegrees = 15;
constexpr double kNarrowNewestTap = 0.88024;
constexpr double kStandardDegrees = 30;

// The loop gain is largest at DC. The further below 1 it stays, the sooner the canceller's bass dies away.
constexpr double kNarrowLoopDc = -0.98;
constexpr double kStandardLoopDc = -0.96;

FirTable oldestFirst(const Taps& response) { return {response.rbegin(), response.rend()}; }

EarResponses pairEars(const PairVoicing& pair, double sampleRate, size_t taps, size_t voicingTaps) {
    const auto ears = [&](double rate, size_t length, double trebleGain) {
        return shelvedHead(pair.azimuthDegrees, rate, length, trebleGain, kEarDc + pair.differenceDc,
                           kEarDc - pair.differenceDc);
    };
    const auto newestTap = [&](double gain) { return ears(kVoicingRate, voicingTaps, gain).sum()[0]; };
    return ears(sampleRate, taps, solveTrebleGain(newestTap, pair.newestTap));
}

PairFilters pairFilters(const EarResponses& ears) {
    return {oldestFirst(ears.sum()), oldestFirst(ears.difference())};
}

/// The response that `design(rate, taps)` gives, shelved to the wanted newest tap and scaled to its DC gain.
FirTable voiced(Taps (*design)(double, size_t), double newestTap, double dc, double sampleRate, size_t taps,
                size_t voicingTaps) {
    const auto finish = [&](const Taps& response, double rate, double trebleGain) {
        return withDcGain(tapered(shelved(response, trebleGain, rate)), dc);
    };
    const Taps reference = design(kVoicingRate, voicingTaps);
    const double trebleGain =
        solveTrebleGain([&](double gain) { return finish(reference, kVoicingRate, gain)[0]; }, newestTap);
    return oldestFirst(finish(design(sampleRate, taps), sampleRate, trebleGain));
}

Taps fromBehind(double sampleRate, size_t taps) {
    return sphericalHead(kBehindDegrees, sampleRate, taps).nearEar;
}

/// What two loudspeakers must both play for the ears to hear a source behind. The division is regularised,
/// because the notch that their two paths leave at each ear moves with the listener's head.
Taps fromBehindOverSpeakers(double sampleRate, size_t taps) {
    constexpr double kRegularisation = 0.1;
    const Taps behind = fromBehind(sampleRate, taps);
    const Taps speakers = sphericalHead(kStandardDegrees, sampleRate, taps).sum();
    const auto quotient = [&](double hz) {
        const std::complex<double> divisor = frequencyResponse(speakers, hz, sampleRate);
        return frequencyResponse(behind, hz, sampleRate) * std::conj(divisor) /
               (std::norm(divisor) + kRegularisation);
    };
    return fitCausalFir(
        {.target = quotient, .weight = [](double) { return 1.0; }, .sampleRate = sampleRate, .taps = taps});
}

Taps narrowSpeakerInverse(double sampleRate, size_t taps) {
    return deconvolved({1}, sphericalHead(kNarrowDegrees, sampleRate, taps).nearEar, taps);
}

/// Minus the far path over the near path. The far path's delay leaves the newest tap at 0, as a loop needs.
FirTable crossRecursion(double speakerDegrees, double loopDc, double sampleRate, size_t taps) {
    const EarResponses speaker = sphericalHead(speakerDegrees, sampleRate, taps);
    return oldestFirst(withDcGain(tapered(deconvolved(speaker.farEar, speaker.nearEar, taps)), loopDc));
}

VirtualizerFilters design(const TapCounts& taps) {
    const double rate = taps.sampleRate;
    const EarResponses front = pairEars(kFront, rate, taps.front, kVoicingCounts.front);
    return {
        .front = pairFilters(front),
        .side = pairFilters(pairEars(kSide, rate, taps.side, kVoicingCounts.side)),
        .back = pairFilters(pairEars(kBack, rate, taps.back, kVoicingCounts.back)),
        .roomBackCentre = voiced(fromBehind, kRoomBackCentreNewestTap, kEarDc, rate, taps.backCentre,
                                 kVoicingCounts.backCentre),
        .speakerBackCentre = voiced(fromBehindOverSpeakers, kSpeakerBackCentreNewestTap, kEarDc, rate,
                                    taps.backCentre, kVoicingCounts.backCentre),
        .narrowSpeakers = {crossRecursion(kNarrowDegrees, kNarrowLoopDc, rate, taps.narrowCross),
                           voiced(narrowSpeakerInverse, kNarrowNewestTap, 1.0, rate, taps.narrowCross,
                                  kVoicingCounts.narrowCross)},
        .standardSpeakers = {crossRecursion(kStandardDegrees, kStandardLoopDc, rate, taps.standardCross),
                             oldestFirst(tapered(deconvolved({1}, front.nearEar, taps.standardCross)))},
    };
}

}  // namespace

const VirtualizerFilters* virtualizerFilters(uint32_t sampleRate) {
    static const std::array filters{design(kTapCounts[0]), design(kTapCounts[1]), design(kTapCounts[2])};
    for (size_t i = 0; i < kTapCounts.size(); ++i) {
        if (kTapCounts[i].sampleRate == sampleRate)
            return &filters[i];
    }
    return nullptr;
}

}  // namespace qvapo
