/*
 * Runs the spectral voice plug-ins in a small graph and checks the sound, spectra and timing that
 * come out. A Rig feeds blocks into the analysis, whose spectra reach the synthesis directly or
 * through an inserted plug-in, and gathers the resynthesised blocks; a Tap copies spectra on the
 * way. Rigs keep their state between calls of process(), so several tests split one signal over
 * calls to change a setting in between. Other tests call the spectral base class directly on
 * hand-made spectra, and the last drives the whole effect through its handle.
 */
#include <gtest/gtest.h>

#include "Effects/VoiceEffects/PluginGraph/VoiceModManager.h"
#include "Effects/VoiceEffects/Voices.h"

namespace qvapo::test {
namespace {

using HopMode = CFDAnalysisPlugin::HopMode;
using Mapping = VoiceMorphOptions::Mapping;

/// Analysis of 45 ms frames straight into synthesis, between a source and a sink.
struct Rig {
    // Passing another rig's services puts both graphs on the same message hub, which a sync source
    // needs. The format is set on the feed first, and UpdateFormats then carries it down the
    // graph.
    Rig(float rate, uint16_t channels, uint32_t blockFrames, const SharedServices& shared = {})
        : services(shared ? shared : std::make_shared<GraphServices>()) {
        source.Connect(0, analysis, 0);
        analysis.Connect(0, synthesis, 0);
        synthesis.Connect(0, sink, 0);
        // process() takes the blocks from the output port and marks them consumed in the sink's
        // place.
        synthesis.setStepsDownstream(false);
        analysis.SetFrameDuration(45);
        analysis.SetHopMode(HopMode::QuarterFrame);
        feed().format().SetSampleRate(rate);
        feed().format().SetChannelCount(channels);
        feed().format().SetBlockFrames(blockFrames);
        source.UpdateFormats();
    }

    CAudioOutputPort& feed() const { return *source.GetOutputPort(0); }
    const PortFormat& spectra() const { return analysis.GetOutputPort(0)->format(); }

    // The exclusive connection replaces the direct path from analysis to synthesis, so the
    // synthesis hears the plug-in alone.
    void insert(CAudioPlugin& plugin) {
        analysis.ConnectExclusive(0, plugin, 0);
        plugin.Connect(0, synthesis, 0);
    }

    // Feeds whole blocks and returns what the synthesis published meanwhile. A remainder shorter
    // than a block is dropped, so callers pass multiples of the block size when each sample
    // counts.
    Signal process(const Signal& interleaved) {
        Signal output;
        const size_t block = feed().format().bufferSize();
        CAudioOutputPort& result = *synthesis.GetOutputPort(0);
        for (size_t at = 0; at + block <= interleaved.size(); at += block) {
            feed().AcquireFrame();
            std::copy_n(&interleaved[at], block, feed().GetChannelData(0));
            feed().PublishFrame();
            // One block may hold several hops, or fit the queue only in parts, so the analysis
            // runs until it releases the feed. The limit of 100 ends the loop if it never does.
            for (int run = 0; run < 100 && feed().IsBusy(); ++run) {
                analysis.Run();
                if (result.IsPublished()) {
                    output = joined(output, {result.GetChannelData(0), result.format().bufferSize()});
                    // Without this the output port stays occupied and the synthesis has no room
                    // for its next block.
                    sink.GetInputPort(0)->MarkConsumed(true);
                }
            }
        }
        return output;
    }

    // Stands before the plug-ins because members are built in this order and their initialisers
    // use it.
    SharedServices services;
    CAudioPlugin source{services, "source", 0, Domain::Time, 1, Domain::Time};
    CFDAnalysisPlugin analysis{services, "analysis"};
    CFDSynthesisPlugin synthesis{services, "synthesis"};
    CAudioPlugin sink{services, "sink", 1, Domain::Time, 0, Domain::Time};
};

/// Listens beside the next plug-in, and keeps the last spectrum and envelope of the first channel.
class Tap final : public CAudioPlugin {
public:
    // An ordinary connection adds a listener and leaves the existing ones in place, so the
    // synthesis still gets the same spectra.
    Tap(const Rig& rig, CAudioPlugin& upstream)
        : CAudioPlugin(rig.services, "tap", 1, Domain::Frequency, 0, Domain::Frequency) {
        upstream.Connect(0, *this, 0);
    }

    Signal spectrum;
    Signal envelope;

private:
    PluginStatus Process() override {
        CDataFrame& frame = *input().frame();
        spectrum.assign(frame.channel(0), frame.channel(0) + input().format().fftSize);
        envelope.assign(frame.halfSpectrum().begin(), frame.halfSpectrum().end());
        return PluginStatus::Ok;
    }
};

// At 48 kHz the frame is 2160 samples and the hop 540, so the blocks are smaller than, equal to
// and larger than a hop. Block 100 mixes in the analysis, 5000 in the synthesis, and 540 stays
// stereo. Output lines up with input from index 0.
TEST(SpectralPlugins, SynthesisUndoesAnalysisAlsoWhenEitherMixesToMono) {
    const Audio input = noiseAudio(2, 20000, 0.5);
    for (const uint32_t block : {100, 540, 5000}) {  // the last does not fit the queue at once
        Rig rig(48000, 2, block);
        rig.analysis.SetMonoMix(block == 100);
        rig.synthesis.SetMonoMix(block == 5000);
        const Audio expected = block == 540 ? input : Audio{mixed(input[0], input[1])};
        const Audio output = deinterleave(rig.process(interleave(input)), expected.size());
        for (size_t c = 0; c < expected.size(); ++c)  // the first hop lacks one frame of overlap
            EXPECT_LT(maxDifference(slice(output[c], 540, 12000), slice(expected[c], 540, 12000)), 1e-4)
                << block;
    }
}

TEST(SpectralPlugins, TheFrameFollowsTheLastSetting) {
    Rig rig(44100, 1, 64);
    rig.analysis.UpdateFormats();
    const auto geometry = [&] {
        return std::tuple<int, int, int>{rig.spectra().frameLength, rig.spectra().fftSize,
                                         rig.spectra().hopSize};
    };
    // 45 ms at 44100 Hz is 1984.5 samples, rounded to 1985; the next power of two is 2048, and a
    // quarter of the frame is 496.25, cut to 496.
    EXPECT_EQ(geometry(), std::tuple(1985, 2048, 496));
    rig.analysis.SetZeroPadFactor(2);
    EXPECT_EQ(geometry(), std::tuple(1985, 4096, 496));
    // The size class replaces the duration in milliseconds, but the padding factor of 2 stays: a
    // transform of 2048 holds a frame of 1024, with half of that as the hop.
    rig.analysis.SetFrameSizeClass(CFDAnalysisPlugin::SizeClass::Quarter);
    rig.analysis.SetHopMode(HopMode::HalfFrame);
    EXPECT_EQ(geometry(), std::tuple(1024, 2048, 512));
    // The padding still applies, so 256 bins leave a frame of 128. One millisecond is 44.1
    // samples, taken as 44.
    rig.analysis.SetFftSize(256);
    rig.analysis.SetHopDuration(1);
    EXPECT_EQ(geometry(), std::tuple(128, 256, 44));
}

TEST(SpectralPlugins, DirectModeLimitsTheBandOfEachBlock) {
    Rig rig(8000, 1, 360);
    rig.analysis.SetDirectMode(true);
    rig.analysis.SetBandLimits(300, 3400);
    // The spectrum is read straight from the analysis port afterwards, so it must stay there and
    // not be passed on.
    rig.analysis.setStepsDownstream(false);
    rig.process(impulse(360, 180));  // in the middle of the frame: a flat spectrum without phase
    for (size_t k = 0; k <= 256; ++k) {
        const SpectralBin bin = packedBin(rig.analysis.GetOutputPort(0)->GetChannelData(0), 512, k);
        // A bin is 8000 / 512 = 15.625 Hz wide. 300 Hz falls at 19.2 and 3400 Hz at 217.6; both
        // are cut to whole bins, and the upper one is exclusive, so bins 19 to 216 pass.
        EXPECT_NEAR(bin.re, k >= 19 && k < 217 ? 1 : 0, 1e-3) << k;
        EXPECT_NEAR(bin.im, 0, 1e-3) << k;
    }

    rig.analysis.Reset();
    // A frame of 50 ms needs 400 samples, more than the 360 in the block, so there is nothing to
    // transform.
    rig.analysis.SetFrameDuration(50);
    rig.feed().PublishFrame();
    EXPECT_EQ(rig.analysis.Run(), PluginStatus::NothingDone);
}

TEST(SpectralPlugins, TheTimeRatioStretchesAndASyncSourceSteers) {
    // The follower borrows the leader's services, so the leader must be built first.
    Rig leader(8000, 1, 90), follower(8000, 1, 90, leader.services);
    leader.analysis.SetTimeRatio(1.7f);
    leader.analysis.setBroadcast(true);
    follower.analysis.SetTimeRatio(1.7f);
    follower.analysis.SetSyncSource(&leader.analysis);
    // The expected length is 30600 samples; the tolerance of 900 is ten hops, for frames still
    // incomplete at either end.
    EXPECT_NEAR(leader.process(noise(18000)).size(), 1.7 * 18000, 900);

    // A leader whose output is 200 samples further on for the same input lengthens the next hop by 20.
    const TimingPayload timing{1, 1.7f + 200.0f / 8000, 1.7f};
    follower.analysis.UpdateFormats();
    leader.services->messages.Dispatch({kTimingMessage, &timing}, &leader.analysis);
    follower.process(noise(270));
    // The hop in the input is normally 90 / 1.7, about 53 samples. The lead of 0.025 s is 200
    // samples, of which a tenth is made up in one hop, giving about 73.
    EXPECT_NEAR(follower.spectra().frameHop, 90 / 1.7 + 20, 1);
}

// The rewound rig is first given one hop of 90 samples more than the plain one. After the rewind
// its next spectrum is the one it had just made, and from then on it trails by that hop, so each
// block is compared with the plain rig's block 90 samples earlier. The spectra must match exactly.
TEST(SpectralPlugins, ARewindRepeatsOneSpectrumAndThenGoesOn) {
    const Signal input = noise(900);
    Rig plain(8000, 1, 90), rewound(8000, 1, 90);
    const Tap expected(plain, plain.analysis), actual(rewound, rewound.analysis);
    rewound.process(slice(input, 0, 540));
    plain.process(slice(input, 0, 450));
    rewound.analysis.requestRewind();
    for (size_t at = 540; at < input.size(); at += 90) {
        rewound.process(slice(input, at, 90));
        plain.process(slice(input, at - 90, 90));
        ASSERT_EQ(actual.spectrum.size(), 512u);
        EXPECT_EQ(actual.spectrum, expected.spectrum) << at;
    }
}

TEST(SpectralPlugins, AMinimumCapacityLetsTheSynthesisRunAheadOfItsListener) {
    const Signal input = noise(1800);
    // The capacity may be asked for before the queues are sized by the format or after it, and has
    // to take effect either way.
    for (const bool beforeTheFormat : {true, false}) {
        Rig rig(8000, 1, 1800);
        if (!beforeTheFormat) {
            rig.analysis.UpdateFormats();
            rig.synthesis.UpdateFormats();
        }
        rig.synthesis.SetMinFifoCapacity(2000);

        // Nobody takes a block meanwhile. The usual queues would be full long before the input's end.
        rig.feed().AcquireFrame();
        std::ranges::copy(input, rig.feed().GetChannelData(0));
        rig.feed().PublishFrame();
        // A block of 1800 samples holds (1800 - 360) / 90 + 1 = 17 frames, so 20 runs are enough
        // to use it up.
        for (int run = 0; run < 20; ++run)
            rig.analysis.Run();
        EXPECT_FALSE(rig.feed().IsBusy());

        Signal output;
        // Each Run after a consumed block publishes the next one of 90 samples from the queue,
        // until none is left.
        for (const CAudioOutputPort& result = *rig.synthesis.GetOutputPort(0); result.IsPublished();
             rig.synthesis.Run()) {
            output = joined(output, {result.GetChannelData(0), 90});
            rig.sink.GetInputPort(0)->MarkConsumed(true);
        }
        ASSERT_GE(output.size(), 1200u);
        EXPECT_LT(maxDifference(slice(output, 90, 1100), slice(input, 90, 1100)), 1e-4);
    }
}

TEST(SpectralBase, MeasuresTheMeanOfTwoChannels) {
    CFDAudioPlugin plugin(std::make_shared<GraphServices>(), "base", 1, 1);
    Signal left(64), right(64);
    // In the packed layout of 64 values, index k holds the real part of bin k and index 64 - k the
    // imaginary part, so right[54] belongs to bin 10. The channels are averaged before squaring:
    // (6 / 2)² + (8 / 2)² = 25, and bins 11 and 20 get 1 each, which makes 27 in total. Bin 11 is
    // no peak because its neighbour is larger.
    left[10] = 6, right[54] = 8, left[11] = 2, right[20] = 2;
    plugin.SelectFrame(std::array{left.data(), right.data()}, 64);
    plugin.ComputePowerSpectrum();
    EXPECT_EQ(plugin.power()[10], 25);
    EXPECT_EQ(plugin.totalPower(), 27);
    const Samples peaks = plugin.FindPeaks();
    EXPECT_EQ(slice(peaks, 0, peaks.size()), (Signal{10, 20}));
}

TEST(SpectralBase, FindsAPitchAndSynthesisesPartialsAsTheAnalysisWouldSeeThem) {
    const auto services = std::make_shared<GraphServices>();
    CFDAudioPlugin plugin(services, "base", 1, 1);
    const uint16_t windowIndex = services->frames.GetWindow(2048, WindowType::RaisedCosine);
    // The windowed frame is rotated by half its length, so its centre lands at index 0 and phases
    // are measured from there. A spectrum made without the rotation would not match the partials
    // below.
    const auto analyse = [&](const Signal& frame) {
        Signal x(2048);
        for (size_t i = 0; i < 2048; ++i)
            x[(i + 1024) % 2048] = frame[i] * services->frames.GetWindowData(windowIndex)[i];
        RealFftForward(x.data(), 2048, 11, services->frames.GetSineTable(2048));
        return x;
    };
    // Silence must give a pitch of 0 and an empty grid. At 220 Hz the grid reaches up to 12 kHz,
    // which is 54 harmonics.
    for (const double hz : {0, 220}) {
        Signal spectrum = analyse(hz > 0 ? saw(32768, 2048, hz) : Signal(2048));
        plugin.SelectFrame(std::array{spectrum.data()}, 2048);
        plugin.ComputePowerSpectrum();
        EXPECT_NEAR(plugin.EstimatePitch(plugin.power().data(), 2048, 32768), hz, 2);
        EXPECT_NEAR(plugin.BuildHarmonicGrid().size(), hz > 0 ? 12000 / hz : 0, 1);
    }

    // The kernel is built for this window and transform size, and must exist before a partial is
    // added.
    plugin.BuildPartialKernel(2048, 2048, windowIndex);
    for (const float hz : {1604.0f, 1608.0f, 1612.0f}) {  // a quarter, a half and three quarters of a bin
        Signal spectrum(2048);
        // A bin is 16 Hz wide, so 1604 Hz lies at bin 100.25. The amplitude of 512 is half the sum
        // of the window, the peak that a sine of amplitude 1 reaches.
        CFDAudioPlugin::Partial partial{.hz = hz, .amplitude = 512};
        plugin.AddPartial(std::array{spectrum.data()}, partial, 1.0f / 32768, 1024, nullptr, false);
        // The reference is a cosine from the first sample on. At the centre, 1024 samples later,
        // 1604 Hz has turned 1604 / 32 = 50.125 times, and the partial must show that phase. The
        // tolerance is about 3 % of the peak.
        EXPECT_LT(maxDifference(spectrum, analyse(sine(hz, 32768, 2048, 1, M_PI / 2))), 15) << hz;
    }
}

/// The last quarter of a second of a morph at 16 kHz with a pitch factor of 1.5.
Signal morphed(const VoiceMorphOptions& options, const Signal& input) {
    Rig rig(16000, 1, 180);
    CFDVoicePitchShiftPlugin morph(rig.services, "morph", options);
    rig.insert(morph);
    morph.setVoicingScale(1.2f);
    morph.SetParamValueNotify(kPitchModFactor, 1.5f);
    return tail(rig.process(input), 4000);
}

// The input has a pitch of 150 Hz, so a factor of 1.5 gives 225 Hz. The octave-down mapping gives
// half the input's pitch instead, and analysis alone leaves it unchanged.
TEST(VoiceMorph, EveryVariantGivesItsPitch) {
    const std::pair<VoiceMorphOptions, double> cases[] = {
        {{.flatGain = false}, 225},
        {{.mapping = Mapping::ByPitchFactor}, 225},
        {{.mapping = Mapping::SameHarmonic}, 225},
        {{.mapping = Mapping::OctaveDown}, 75},
        {{.pitchMarks = false}, 225},
        {{.randomPhase = true}, 225},
        {{.residualMix = true, .voicingWeightedHarmonics = true}, 225},
        {{.envelopeDisplay = true}, 225},
        {{.analysisOnly = true}, 150}};
    for (int index = 0; const auto& [options, hz] : cases) {
        SCOPED_TRACE(index++);
        const Signal output = morphed(options, saw(16000, 8000));
        // The search ends below the second harmonic, which could otherwise win: at 75 Hz it stops
        // at 112.5 Hz, short of 150.
        EXPECT_NEAR(strongestHz(output, 60, std::min(hz * 1.5, 280.0), 1, 16000), hz, 3);
        EXPECT_GT(toneDb(output, hz, 16000), -26);
    }
}

// Two runs differ only in a call of RandomizePhases halfway through. Their difference is measured
// at each harmonic relative to the undisturbed run, so a large value means that the harmonic's
// phase moved. The limit lies between the 14th harmonic at 2100 Hz and the 15th at 2250 Hz.
TEST(VoiceMorph, ScatteringThePhasesSparesTheLowestHarmonics) {
    const Signal input = saw(16000, 7200);
    const auto afterwards = [&](bool scatter) {
        Rig rig(16000, 1, 180);
        CFDVoicePitchShiftPlugin morph(rig.services, "morph", {.pitchMarks = false});
        rig.insert(morph);
        morph.setVoicingScale(1.2f);
        rig.process(slice(input, 0, 3600));
        if (scatter)
            morph.RandomizePhases();
        return tail(rig.process(slice(input, 3600, 3600)), 2400);
    };
    const Signal plain = afterwards(false), change = mixed(afterwards(true), plain, -1);
    const auto changeDb = [&](int h) {
        return toneDb(change, h * 150, 16000) - toneDb(plain, h * 150, 16000);
    };
    EXPECT_LT(std::max(changeDb(1), changeDb(14)), -40);
    EXPECT_GT(std::min(changeDb(15), changeDb(16)), -20);
}

TEST(VoiceMorph, TheEnvelopeJoinsTheHarmonicsAndTheDisplayDrawsThemWithTheSearch) {
    // 250 Hz is 16 bins, and a sine of amplitude 1 peaks at half the window's sum.
    const auto drawn = [](bool display) {
        Rig rig(16000, 1, 180);
        CFDVoicePitchShiftPlugin morph(rig.services, "morph", {.envelopeDisplay = display});
        rig.insert(morph);
        morph.setVoicingScale(1.2f);
        const Tap tap(rig, morph);
        rig.process(saw(16000, 1800, 250));
        return tap.envelope;
    };
    const Signal envelope = drawn(false), display = drawn(true);
    ASSERT_EQ(envelope.size(), 513u);
    // The harmonics of the saw fall as 1 / h from 0.2, and 361 is the window's sum, so the first
    // peaks at 36.1. Bin 32 holds the second harmonic with half of that, bin 24 the midpoint of a
    // straight line between them, and bin 0 keeps the level of the first.
    const double first = 0.2 * 361 / 2;
    for (const auto& [bin, share] : {std::pair{0, 1.0}, {16, 1.0}, {24, 0.75}, {32, 0.5}, {160, 0.1}})
        EXPECT_NEAR(envelope[bin], first * share, first * share * 0.01) << bin;

    // The display draws each harmonic at the same height and leaves zeros between them.
    for (size_t bin = 0; bin < 64; ++bin)
        EXPECT_EQ(display[bin], bin % 16 == 0 ? envelope[0] : 0) << bin;

    // The search starts at 50 Hz in tenths of a bin, and is drawn no lower than the voicing threshold.
    const Signal search = slice(display, 257, 255);
    const auto [lowest, highest] = std::ranges::minmax_element(search);
    // A tenth of a bin is 1.5625 Hz, so the peak for 250 Hz is expected 128 steps above 50 Hz.
    EXPECT_NEAR(1 + (highest - search.begin()), (250 - 50) / 1.5625, 1);
    // 0.045 * 250 is the 11.25 periods in a frame, and 1.2 is the voicing scale set above. The
    // floor comes to about 0.3.
    EXPECT_NEAR(*lowest, 0.01 * std::pow(std::sqrt(0.045 * 250) * 2 * 1.2 / 2.6, 3), 0.01);
}

TEST(VoiceMorph, AWhisperKeepsTheFormantAndLosesTheHarmonics) {
    const Signal output = morphed({.noiseSynthesis = true}, vowel(1400, 16000, 8000));
    EXPECT_GT(bandLevelDb(output, 1200, 1600, 16000), bandLevelDb(output, 2200, 2600, 16000) + 8);
    // 1350 Hz is a harmonic of both 150 and 225 Hz, while the second band holds none of either. A
    // voiced output would therefore show a clear difference between the two bands.
    EXPECT_NEAR(bandLevelDb(output, 1325, 1375, 16000), bandLevelDb(output, 1375, 1425, 16000), 6);
}

TEST(VoiceMorph, TheResidualMixKeepsWhatIsNoHarmonic) {
    // So quiet that the level gate opens the residual fully.
    const Signal input = scaled(mixed(saw(16000, 8000, 250), sine(90, 16000, 8000, 0.02)), 0.01);
    const Signal output = morphed({.residualMix = true}, input);
    EXPECT_NEAR(toneDb(output, 90, 16000), toneDb(input, 90, 16000), 2);
    // The saw is moved from 250 to 375 Hz, so little may remain at its old pitch, while the 90 Hz
    // tone stays where it was.
    EXPECT_LT(toneDb(output, 250, 16000), toneDb(input, 250, 16000) - 12);
}

TEST(VoiceMorph, HoldsThePitchForOneFrameAndWeightsTheAverageByVoicing) {
    Rig rig(16000, 1, 180);
    CFDVoicePitchShiftPlugin morph(rig.services, "morph");
    rig.insert(morph);
    morph.setVoicingScale(1.2f);
    rig.process(saw(16000, 16200, 200));
    EXPECT_NEAR(morph.pitchHz(), 200, 2);
    EXPECT_NEAR(morph.voicingWeight(), 1, 0.01);
    // The average starts at 130 Hz and nears the pitch with a time constant of 5 s. After about
    // one second it has reached 200 - 70 * 0.819, or 142.7 Hz.
    EXPECT_NEAR(morph.averagePitchHz(), 200 - 70 * std::exp(-1.0 / 5), 1);
    EXPECT_TRUE(morph.IsSpectrumTiltVoiced());

    // Such a scale puts the voicing threshold out of reach, so the same saw now counts as
    // unvoiced. Each pass feeds one hop: the first frame keeps the old pitch, the second drops to
    // 0.
    morph.setVoicingScale(100);
    for (const double hz : {200, 0}) {
        rig.process(saw(16000, 180, 200));
        EXPECT_NEAR(morph.pitchHz(), hz, 10);
    }
    rig.process(sine(6000, 16000, 1800));
    EXPECT_LT(morph.voicingWeight(), 0.01);
    EXPECT_FALSE(morph.IsSpectrumTiltVoiced());
}

TEST(VoiceMorph, TheTiltTakesEveryBinBelowTheTopOfEachBand) {
    // At 48 kHz a 45 ms frame has 4096 bins, 0.08533 to the hertz: the formant band takes bins 85 to 341
    // (341.33 is 4 kHz) and the hiss band bins 426 to 682 (682.67 is 8 kHz).
    Rig rig(48000, 1, 540);
    CFDVoicePitchShiftPlugin morph(rig.services, "morph");
    rig.insert(morph);
    rig.process(saw(48000, 8 * 540, 200));
    // This is a writable view of the plug-in's own power values. The process() call above has to
    // come first, since it gives them their size of 4096 / 2 + 1.
    const std::span<float> power = morph.power();
    ASSERT_EQ(power.size(), 2049u);

    // A frame is voiced when the formants have more than a quarter of the power of the hiss.
    morph.setVoicingScale(1);
    struct Case {
        size_t formantBin, hissBin;
        bool voiced;
    };
    // Bin 0 lies in neither band, so the first four cases test the edges of the formant band
    // alone. In the others 1 is compared with a quarter of 16 when the hiss bin counts, and with 0
    // when it does not.
    for (const auto& [formantBin, hissBin, voiced] : {Case{84, 0, false},
                                                      {85, 0, true},
                                                      {341, 0, true},
                                                      {342, 0, false},
                                                      {200, 425, true},
                                                      {200, 426, false},
                                                      {200, 682, false},
                                                      {200, 683, true}}) {
        std::ranges::fill(power, 0.0f);
        power[formantBin] = 1;
        power[hissBin] = 16;
        EXPECT_EQ(morph.IsSpectrumTiltVoiced(), voiced) << formantBin << ", " << hissBin;
    }
}

// Init returns the block size in bytes, or 0 when it refuses: before Create, or for arguments it
// does not take. A hop of stereo floats takes 8 bytes a frame, so 540 frames give 4320.
TEST(VoiceModHandle, EachHopBringsOneOutAtEveryRate) {
    CVoiceModHandle handle;
    EXPECT_EQ(handle.Init(48000, 1, 1), 0u);
    handle.Create();
    EXPECT_EQ(handle.Init(48000, 1, 2), 0u);
    EXPECT_EQ(handle.Init(10, 1, 1), 0u);
    // The delay is three hops where four hops make up a frame exactly. At 44100 Hz the frame of
    // 1985 samples is one longer than 4 * 496, so a fifth block is needed and the delay is four
    // hops.
    for (const auto& [rate, hop, delay] :
         {std::tuple{48000, 540u, 1620u}, {44100, 496, 1984}, {192000, 2160, 6480}, {16000, 180, 540}}) {
        handle.SetParam(kPitchModFactor, 2);
        ASSERT_EQ(handle.Init(rate, 2, 1), hop * 8);
        // Init puts the parameters back to their defaults, so the factor of 2 set just before is
        // gone.
        EXPECT_EQ(handle.GetParam(kPitchModFactor), 1);
        EXPECT_EQ(handle.GetParam(kFormantFreq2), 1400);
        EXPECT_EQ(handle.GetBlockBytes(8000, 1, 1), 360u);

        // The odd index puts the impulse in the right channel, so the comparison also catches a
        // leak into the left.
        Signal audio = impulse(2 * 12 * hop, 2 * 2 * hop + 1);
        for (size_t at = 0; at < audio.size(); at += 2 * hop)
            handle.Process(&audio[at], &audio[at]);
        EXPECT_LT(maxDifference(audio, impulse(audio.size(), 2 * (2 * hop + delay) + 1)), 0.01) << rate;
    }
}

}  // namespace
}  // namespace qvapo::test
