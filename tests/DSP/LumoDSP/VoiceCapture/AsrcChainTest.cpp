/*
 * Checks the chain of rate converters as its callers see it: Process() takes input of any length,
 * the result waits in a queue, and GetAvailable() and Read() bring it out. convert() runs a whole
 * signal through that cycle and empties the queue after each push. The tests compare level, pitch
 * and length for the listed rate pairs, then look at distortion, push sizes, refused requests and
 * the way a stage shares out its input.
 */
#include "DSP/LumoDSP/VoiceCapture/AsrcChain.h"

#include <gtest/gtest.h>

#include "DSP/LumoDSP/VoiceCapture/AsrcRatePairs.h"
#include "Support/Distortion.h"

namespace qvapo::test {
namespace {

AsrcChain chainFor(uint32_t channels, uint32_t inputRate, uint32_t outputRate) {
    AsrcChain chain;
    EXPECT_TRUE(chain.Create(channels, 0, 32, inputRate, outputRate));
    chain.Reset();
    return chain;
}

Audio convert(AsrcChain& chain, const Audio& input, size_t pushFrames = 441) {
    Audio output(input.size());
    for (size_t at = 0; at < input[0].size(); at += pushFrames) {
        std::vector<const float*> from;
        for (const Signal& channel : input)
            from.push_back(&channel[at]);
        chain.Process(std::min(pushFrames, input[0].size() - at), from);

        const size_t ready = chain.GetAvailable();
        std::vector<float*> to;
        for (Signal& channel : output) {
            // Resizing can move the samples, so the pointer to the new part is taken afterwards.
            channel.resize(channel.size() + ready);
            to.push_back(channel.data() + channel.size() - ready);
        }
        EXPECT_TRUE(chain.Read(ready, to));
    }
    return output;
}

TEST(AsrcChain, EveryRatePairKeepsLevelPitchAndLength) {
    for (const AsrcRatePair& pair : AsrcRatePairs) {
        SCOPED_TRACE(testing::Message() << pair.inputRate << " to " << pair.outputRate);
        AsrcChain chain = chainFor(1, pair.inputRate, pair.outputRate);
        const Signal output = convert(chain, {sine(440, pair.inputRate, pair.inputRate)})[0];
        // The path lists the rates at both ends as well, so the number of conversions is one less
        // than its length. Each of them may cost up to 0.8 dB.
        const double hops = AsrcChain::FindRatePath(pair.inputRate, pair.outputRate).size() - 1;

        EXPECT_NEAR(output.size(), pair.outputRate, 0.015 * pair.outputRate);
        // A pitch 0.2 % off would leave the component at 440 Hz 0.3 dB short of the whole level.
        const Signal settled = tail(output, pair.outputRate / 4);
        // The mean level of a sine lies 3.01 dB below its peak, so the two sides agree only if the
        // output is almost nothing but the tone.
        EXPECT_NEAR(toneDb(settled, 440, pair.outputRate), rmsDb(settled) + 3.01, 0.1);
        EXPECT_NEAR(toneDb(settled, 440, pair.outputRate), 0, 0.8 * hops);
    }
}

TEST(AsrcChain, InterpolatesCleanly) {
    for (const uint32_t rate : {16000, 44100}) {
        AsrcChain chain = chainFor(1, rate, 48000);
        const Signal output = convert(chain, {sine(1000, rate, 3 * rate, 0.5)})[0];
        EXPECT_LT(distortionAndNoiseDb(tail(output, 24000), 1000, 48000), -40) << rate;
    }
}

TEST(AsrcChain, ChannelsAndPushSizesDoNotMatter) {
    const Audio input = noiseAudio(8, 6000);
    AsrcChain all = chainFor(8, 88200, 16000);
    const Audio output = convert(all, input, 6000);
    for (const size_t c : {0, 7}) {
        AsrcChain one = chainFor(1, 88200, 16000);
        // One push of 6000 frames for eight channels must equal pushes of 1 or 8 frames for a
        // single channel, sample for sample.
        EXPECT_EQ(convert(one, {input[c]}, c + 1)[0], output[c]);
    }
}

TEST(AsrcChain, QueuesUntilReadAndKeepsItsStagesForAnUnknownPair) {
    AsrcChain empty;
    EXPECT_FALSE(empty.Create(1, 0, 32, 24000, 16000));
    EXPECT_FALSE(empty.Read(0, {}));

    AsrcChain chain = chainFor(1, 48000, 16000);
    EXPECT_FALSE(chain.Create(2, 0, 32, 48000, 24000));
    EXPECT_EQ(chain.GetOutputRate(), 16000u);

    Signal samples = noise(192);
    const std::array channels{samples.data()};
    // 192 frames at 48 kHz make 64 at 16 kHz, fewer than the 192 asked for, so nothing is read
    // yet. After Reset() those 64 are still counted, but they read as silence.
    EXPECT_FALSE(chain.ProcessAndRead(true, 192, channels));
    chain.Reset();
    EXPECT_EQ(chain.GetAvailable(), 64u);
    EXPECT_TRUE(chain.ProcessAndRead(false, 64, channels));
    EXPECT_EQ(peak(slice(samples, 0, 64)), 0);
    EXPECT_EQ(chain.GetAvailable(), 0u);
}

TEST(AsrcStage, SpreadsTheFractionOverItsBlocks) {
    AsrcStage stage;
    stage.Configure(2, 0x3, 32, 44100, 48000);
    stage.Init();
    // 64 output frames take 64 * 44100 / 48000 = 58.8 input frames on average. The fraction is
    // carried from block to block, and AdvanceFraction() is what moves it on.
    for (const uint32_t frames : {58, 59, 59, 59, 58}) {
        EXPECT_EQ(stage.GetInputFramesNeeded(), frames);
        stage.AdvanceFraction();
    }
}

}  // namespace
}  // namespace qvapo::test
