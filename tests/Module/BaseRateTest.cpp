#include <gmock/gmock.h>

#include <cmath>
#include <functional>

#include "Effects/VoiceEffects/Voices.h"
#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/SpatialKeys.h"
#include "Module/Keys/VoiceCaptureKeys.h"
#include "Module/Keys/VoiceEffectsKeys.h"
#include "Support/Chain/Chain.h"

// A stream that a band split halves but that has no tables of its own, such as 100 kHz: between the split and
// the combine, the modules made for the base rates act as on a whole stream at the rate of their planes.

namespace qvapo::test {
namespace {

constexpr double kSeconds = 4;    // 3-D surround has faded in before the last second; eight clicks follow
constexpr double kTopHz = 16000;  // well inside the lowest band of each section

/// A stimulus at a rate. Any white noise in it is `noiseGain` times as loud: given the square root of the
/// rate over the planes' rate, the planes get as much of it as a whole stream at their rate.
using Stimulus = std::function<Audio(double rate, size_t frames, double noiseGain)>;

/// Per measure, in dB: what the output holds against the input.
using Measure = std::function<std::vector<double>(const Audio& output, const Audio& input, double rate)>;

constexpr double kClicksPerSecond = 4;

/// Four keys a second in a quiet room, as the key click tests type them.
Audio typing(double rate, size_t frames, double noiseGain) {
    Signal clicks = gaussianNoise(frames, 0.2 * noiseGain, 2);
    const double period = rate / kClicksPerSecond, decay = 0.002 * rate;
    for (size_t i = 0; i < frames; ++i)
        clicks[i] *= std::exp(-std::fmod(static_cast<double>(i), period) / decay);
    return {mixed(clicks, gaussianNoise(frames, 0.001 * noiseGain))};
}

/// How much quieter the output is in each 20 ms after a click, on average over the second half: how deep
/// the ducking is and how fast it recovers.
std::vector<double> duckingAfterClicks(const Audio& output, const Audio& input, double rate) {
    const auto period = static_cast<size_t>(rate / kClicksPerSecond), window = static_cast<size_t>(rate / 50);
    const size_t clicks = input[0].size() / period, first = clicks / 2;
    std::vector<double> changeDb(period / window);
    for (size_t click = first; click < clicks; ++click) {
        for (size_t k = 0; k < changeDb.size(); ++k) {
            const size_t at = click * period + k * window;
            changeDb[k] += (bandLevelDb(slice(output[0], at, window), 20, kTopHz, rate) -
                            bandLevelDb(slice(input[0], at, window), 20, kTopHz, rate)) /
                           static_cast<double>(clicks - first);
        }
    }
    return changeDb;
}

/// The level in each tenth of a second of every output channel against the first input's, over the whole
/// run: the pace at which an effect learns or settles.
std::vector<double> tenthLevels(const Audio& output, const Audio& input, double rate) {
    const auto window = static_cast<size_t>(rate / 10);
    std::vector<double> changeDb;
    for (const Signal& channel : output) {
        for (size_t at = 0; at + window <= channel.size(); at += window)
            changeDb.push_back(std::max(bandLevelDb(slice(channel, at, window), 20, kTopHz, rate) -
                                            bandLevelDb(slice(input[0], at, window), 20, kTopHz, rate),
                                        -80.0));
    }
    return changeDb;
}

/// Levels in dB of a second of a signal, one for each part of its spectrum.
using Levels = std::function<std::vector<double>(Samples x, double rate)>;

/// The levels of each output channel against the first input's, over the last second.
Measure againstFirstInput(Levels levelsOf) {
    return [levelsOf](const Audio& output, const Audio& input, double rate) {
        const auto measured = static_cast<size_t>(rate);
        const std::vector<double> reference = levelsOf(tail(input[0], measured), rate);
        std::vector<double> changeDb;
        for (const Signal& channel : output) {
            const std::vector<double> levels = levelsOf(tail(channel, measured), rate);
            for (size_t i = 0; i < levels.size(); ++i)
                changeDb.push_back(std::max(levels[i] - reference[i], -80.0));
        }
        return changeDb;
    };
}

/// The level in each octave up to `topHz`.
Measure octaveLevelsUpTo(double topHz) {
    return againstFirstInput([topHz](Samples x, double rate) {
        std::vector<double> levels;
        for (double low = 88; 2 * low <= topHz; low *= 2)
            levels.push_back(bandLevelDb(x, low, 2 * low, rate));
        return levels;
    });
}

/// The level of each tone of a third-octave sum up to `topHz`.
Measure toneLevelsUpTo(double topHz) {
    return againstFirstInput([topHz](Samples x, double rate) {
        std::vector<double> levels;
        for (const double hz : thirdOctaveHz(topHz))
            levels.push_back(toneDb(x, hz, rate));
        return levels;
    });
}

TEST(BaseRate, ASectionAtARateWithoutTablesActsAsAWholeStreamAtTheRateOfItsPlanes) {
    struct Case {
        std::vector<ModuleId> modules;
        uint32_t rate, planeRate, mask;
        Settings settings;
        Stimulus stimulus;
        Measure measure;
        double toleranceDb = 1.0;  ///< noise drawn at another rate leaves a few tenths; steady tones far less
    };
    const Settings surround{{PKEY_QV_Tavon3D_4, true}, {PKEY_QV_Tavon3D_6, 1.0f}};
    Settings overHeadphones = surround;
    overHeadphones.push_back({QVPKEY_ORIM_Speaker_Mode, kSpeakerModeHeadphones});
    const Stimulus vowelOn400 = [](double rate, size_t frames, double) {
        return Audio{vowel(400, rate, frames)};
    };
    // The same tones in both channels, the left twice as loud: neither all centre nor all left.
    const Stimulus leftLeaningTones = [](double rate, size_t frames, double) {
        const Signal sum = toneSum(thirdOctaveHz(kTopHz), rate, frames);
        return Audio{scaled(sum, 0.02), scaled(sum, 0.01)};
    };
    const Stimulus leftNoise = [](double, size_t frames, double noiseGain) {
        return Audio{gaussianNoise(frames, 0.1 * noiseGain), Signal(frames)};
    };
    const Stimulus monoTones = [](double rate, size_t frames, double) {
        return Audio{scaled(toneSum(thirdOctaveHz(kTopHz), rate, frames), 0.02)};
    };
    const Settings keyClick{{kKeyClickEnableKey, true}};
    const Settings formant{{kVoiceEnableKey, true}, {kVoiceFormant1Key, 700.0f}};
    const Settings conditioning{{kMicConditionEnableKey, true}};
    const Settings tdReduction{{QVPKEY_ORIM_TDNoiseReduction_Enable, true}};
    const Settings reduction{{kNoiseReductionEnableKey, true}};
    const std::vector<ModuleId> reducedSpectra{EFXMOD_STFT, EFXNODE_ORIM_NOISEREDUCTION, EFXMOD_ISTFT};
    const Measure octaves = octaveLevelsUpTo(kTopHz), tones = toneLevelsUpTo(kTopHz);
    const std::vector<Case> cases{
        // The ducking recovers over a time that the core counts in samples.
        {{EFXNODE_ORIM_KEYCLICK_NS}, 100000, 50000, kMaskMono, keyClick, typing, duckingAfterClicks},
        // The first formant of a vowel moves from 400 to 700 Hz, which the core finds in its bins.
        {{EFXNODE_PITCHSHIFT}, 100000, 50000, kMaskMono, formant, vowelOn400, octaveLevelsUpTo(2816)},
        // 3-D surround works up to 48 kHz: on speakers at 45 kHz it settles over the first two seconds at a
        // pace that its engine counts in samples, and it passes a 50 kHz stream on.
        {{EFXNODE_ORIM_TAVON3D}, 90000, 45000, kMaskStereo, surround, leftLeaningTones, tenthLevels, 0.1},
        {{EFXNODE_ORIM_OSTRA_TAVON3D}, 100000, 50000, kMaskStereo, surround, leftNoise, octaves},
        // Over headphones it spreads the ambience it finds to both ears through delays and all-passes that it
        // counts in samples, so that these set the level of each tone of a sum that leans to the left.
        {{EFXNODE_ORIM_TAVON3D}, 90000, 45000, kMaskStereo, overHeadphones, leftLeaningTones, tones, 0.1},
        // Mic conditioning designs its 65 Hz high-pass for the rate that it is given.
        {{EFXNODE_ORIM_MIC_SIGNAL_CONDITION}, 100000, 50000, kMaskMono, conditioning, monoTones, tones, 0.1},
        // Both noise reductions take steady tones for noise within a second, over times that they count in
        // hops, in bands that they lay out in bins.
        {{EFXNODE_ORIM_TDNOISEREDUCTION}, 100000, 50000, kMaskMono, tdReduction, monoTones, tenthLevels, 0.1},
        {reducedSpectra, 100000, 50000, kMaskMono, reduction, monoTones, tenthLevels, 0.1},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": module " << c.modules[c.modules.size() / 2]
                                        << " at " << c.rate << " Hz");
        // Calls of 512 frames of the planes are whole blocks of every module, so that the container buffers
        // nothing and a section frames its planes as a whole stream does.
        const auto measured = [&](const std::vector<ModuleId>& modules, uint32_t rate) {
            const ChainOptions options{.kind = ContainerKind::SFX, .callFrames = 512 * rate / c.planeRate};
            Chain chain(modules, layout(c.mask, rate), c.settings, options);
            const Audio input = c.stimulus(rate, static_cast<size_t>(kSeconds * rate),
                                           std::sqrt(static_cast<double>(rate) / c.planeRate));
            return c.measure(chain.processAligned(input), input, rate);
        };
        std::vector<ModuleId> section{EFXNODE_ORIM_BANDSPLIT};
        section.insert(section.end(), c.modules.begin(), c.modules.end());
        section.push_back(EFXNODE_ORIM_BANDCOMBINE);
        EXPECT_THAT(measured(section, c.rate),
                    testing::Pointwise(testing::DoubleNear(c.toleranceDb), measured(c.modules, c.planeRate)));
    }
}

}  // namespace
}  // namespace qvapo::test
