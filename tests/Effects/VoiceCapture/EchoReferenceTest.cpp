// The two roads of the echo reference: the loopback capture and the render tap.

#include <future>
#include <numbers>

#include "Effects/VoiceCapture/Aec/AecReferenceFifo.h"
#include "Effects/VoiceCapture/Aec/WasapiRef.h"
#include "Effects/VoiceCapture/EchoSettings.h"
#include "Engine/LoopbackEndpoint.h"
#include "Platform/Apo/MediaType.h"
#include "Support/Echo.h"
#include "Support/OutsideSamples.h"
#include "Support/Speech.h"

namespace qvapo::test {
namespace {

using engine::LoopbackEndpoint;

// The loopback endpoints and the tap below run at this rate. It is three times the voice rate, so
// 480 mixed frames become 160 frames of reference.
constexpr uint32_t kMixRate = 48000;
constexpr uint32_t kBlock = 512;

/// A queue at equal rates into which a slow ramp is written, so that a sample tells its place.
class RampQueue {
public:
    // Both rates are set before the first write, and the flush throws away what the converter gave
    // while it was filling. `written_` is not set back, so the ramp goes on from frame 2048. Two
    // fresh queues thus share one origin, and their places can be compared.
    RampQueue() {
        queue.setInputFormat({1, kMaskMono, 32, kVoiceRate});
        queue.setOutputRate(kVoiceRate);
        write(2048);  // the converter's start
        queue.flush();
    }

    void write(size_t frames) {
        // The ramp starts where the last write ended. Were it to start from zero each time, a
        // block across two writes would have a jump in it and place() would be wrong.
        queue.appendInterleaved(ramp(frames, kPlaceStep * static_cast<float>(written_), kPlaceStep).data(), 1,
                                frames);
        queue.convert();
        written_ += frames;
    }

    // Fills `block`, from which place() works out where it lies: the rise from first to last
    // sample over 511 steps is the slope, and the first sample divided by the slope is its frame
    // number. That holds just for a block of unbroken ramp, not for a silent one.
    bool read(uint32_t delayMs = 0) { return queue.read(std::array{block.data()}, kBlock, delayMs); }

    /// Of the block's first sample, from some fixed origin.
    double place() const { return block[0] * (kBlock - 1.0) / (block.back() - block[0]); }

    ReferenceQueue queue;
    Signal block = Signal(kBlock, 1.0f);

private:
    size_t written_ = 0;
};

// A first read needs more than the block itself. With no offset 640 frames do not suffice for 512,
// but 704 do, so the margin lies above 128 and at most at 192 frames. An offset of 20 ms is 320
// frames at 16 kHz and moves both limits by as much: 960 are too few, 1024 enough.
TEST(ReferenceQueue, PrimesWithAMarginAndReadsAheadByTheOffset) {
    RampQueue plain, ahead;
    plain.write(640);
    EXPECT_FALSE(plain.read());
    plain.write(64);
    EXPECT_TRUE(plain.read());

    ahead.write(960);
    EXPECT_FALSE(ahead.read(20));
    ahead.write(64);
    EXPECT_TRUE(ahead.read(20));
    // Both queues hold the same ramp, so their places differ by the offset alone.
    EXPECT_NEAR(ahead.place() - plain.place(), 320, 1);

    // A flush makes the queue prime again. The 576 new frames would fill a block of 512 but lack
    // the margin.
    plain.queue.flush();
    plain.write(576);
    EXPECT_FALSE(plain.read());
}

TEST(ReferenceQueue, BridgesTwoShortBlocksAndStaysInStep) {
    RampQueue ramp;
    // After the first block 256 frames are left, half a block. The next two reads succeed with
    // silence and the third gives up, but it too clears the block, so a caller that ignores the
    // result gets no stale samples.
    ramp.write(768);
    ASSERT_TRUE(ramp.read());
    const double first = ramp.place();
    for (const bool bridged : {true, true, false}) {
        EXPECT_EQ(ramp.read(), bridged);
        EXPECT_EQ(peak(ramp.block), 0);
    }
    // The three reads without data still count as time gone by. The first block began at place p,
    // they stood for p + 512, p + 1024 and p + 1536, so this one must begin at p + 2048. A queue
    // that went on where it had stopped would give p + 512 and leave the reference late for good.
    ramp.write(4 * kBlock);
    ASSERT_TRUE(ramp.read());
    EXPECT_NEAR(ramp.place() - first, 4 * kBlock, 1);
    // The queue was set up with one channel, so a read into two is refused, even for a single
    // frame that it could supply.
    EXPECT_FALSE(ramp.queue.read(std::array{ramp.block.data(), ramp.block.data()}, 1, 0))
        << "too many channels";
}

// Pieces of 10 ms, 0.4 s in all.
constexpr size_t kPiece = 480, kPieces = 40;

/// Every block at the voice rate that a reference gives while noise at the mix rate is handed on to it in
/// pieces, with `value` in place of one sample of the first channel. `handOn(piece, block)` hands on a
/// piece of two channels and reads one block of the reference, if it can.
template <class HandOn>
Audio referenceWith(float value, HandOn handOn) {
    // The noise is the same on each call, so two runs differ by nothing but `value` and can be
    // compared bit for bit.
    Audio played{gaussianNoise(kPiece * kPieces, 0.1, 5), gaussianNoise(kPiece * kPieces, 0.1, 6)};
    // Frame 9603 is the fourth of the 21st piece. Nearly half of the noise follows it, in which a
    // NaN kept in a filter's state would show.
    played[0][kPiece * kPieces / 2 + 3] = value;
    Audio blocks(2);
    for (size_t at = 0; at < kPiece * kPieces; at += kPiece) {
        const Audio piece{slice(played[0], at, kPiece), slice(played[1], at, kPiece)};
        Audio block(2, Signal(kBlock));
        // A read that fails adds nothing. Hence the length of the result tells how many blocks
        // came, and callers check it before they compare.
        if (handOn(piece, std::array{block[0].data(), block[1].data()})) {
            for (size_t c = 0; c < 2; ++c)
                blocks[c].insert(blocks[c].end(), block[c].begin(), block[c].end());
        }
    }
    return blocks;
}

/// Through a queue from the mix rate to the voice rate, by the loopback's road or the tap's.
Audio queuedWith(float value, bool planar) {
    // A new queue for each run, so no filter state passes from the run with the outside sample to
    // the one that it is held against.
    ReferenceQueue queue;
    queue.setInputFormat({2, kMaskStereo, 32, kMixRate});
    queue.setOutputRate(kVoiceRate);
    return referenceWith(value, [&](const Audio& piece, std::span<float* const> block) {
        if (planar)
            queue.appendPlanar(std::array{piece[0].data(), piece[1].data()}, kPiece);
        else
            queue.appendInterleaved(interleave(piece).data(), 2, kPiece);
        queue.convert();
        return queue.read(block, kBlock, 0);
    });
}

// Before the rate converter, whose filters would smear a NaN over their length or hold it for good.
TEST(ReferenceQueue, TakesASampleThatIsNotFiniteAsZeroAndAHugeOneAsTheBoundOnBothRoads) {
    for (const bool planar : {false, true}) {
        for (const OutsideSample& sample : kOutsideSamples) {
            // The run to compare with has the permitted value in the same place. Both channels
            // must then be equal throughout, which also fails on any NaN left in the output, as a
            // NaN equals nothing.
            const Audio expected = queuedWith(sample.takenAs, planar);
            // Two empty results would be equal too, so the comparison counts for something only if
            // enough blocks came.
            ASSERT_GT(expected[0].size(), 10 * kBlock);
            EXPECT_TRUE(queuedWith(sample.value, planar) == expected)
                << sample << (planar ? " through the tap" : " through the loopback");
        }
    }
}

// The fifo is a single shared object, so each round must leave it without a rate, or the next
// would not find it empty at its start. The tap must hand the sound through unchanged whether or
// not it fills the fifo.
TEST(EchoReferenceTap, FillsTheFifoOnlyOnceThatHasAnOutputRate) {
    AecReferenceFifo& fifo = AecReferenceFifo::GetInstance();
    const Audio input{sine(1000, kMixRate, 2 * kMixRate, 0.5), sine(3000, kMixRate, 2 * kMixRate, 0.25)};
    for (const ModuleId edge : {EDGE_PLANAR, EDGE_PASSTHRU}) {
        Chain chain({EFXMOD_AEC_REF}, stereo(kMixRate), {}, {.startId = edge, .endId = edge});
        EXPECT_EQ(chain.processAligned(input), input);
        EXPECT_EQ(fifo.queuedFrames(), 0u);
        EXPECT_TRUE(chain.effects().empty());

        fifo.SetOutputRate(kVoiceRate);
        chain.relock();
        EXPECT_EQ(chain.processAligned(input), input);
        // Two seconds went in, which is 32000 frames at the voice rate, but 16000 are queued: the
        // fifo holds no more than one second, however long nobody reads it.
        EXPECT_EQ(fifo.queuedFrames(), kVoiceRate);
        Audio block(2, Signal(kBlock));
        const std::array channels{block[0].data(), block[1].data()};
        EXPECT_TRUE(fifo.Read(channels, kBlock, 0));
        // Amplitudes of 0.5 and 0.25 are -6 and -12 dB. The two different tones also show that the
        // channels are not swapped.
        EXPECT_NEAR(toneDb(block[0], 1000, kVoiceRate), -6, 0.2);
        EXPECT_NEAR(toneDb(block[1], 3000, kVoiceRate), -12, 0.2);
        // The tap has set up two channels, so a write of one or of three is refused.
        EXPECT_EQ(fifo.WritePlanar(std::span(channels).first(1), kBlock), E_INVALIDARG);
        EXPECT_EQ(fifo.WriteInterleaved(channels[0], 3, 1), E_INVALIDARG);

        chain.unlock();
        // Unlocking the chain ends the reference: the same read that succeeded above now fails.
        EXPECT_FALSE(fifo.Read(channels, kBlock, 0));
        fifo.SetOutputRate(0);
    }
}

/// The first channel of the reference after 0.1 s of a constant in it; nothing if there is no reference.
std::optional<Signal> referenceOf(RefSource& source, const LoopbackEndpoint& speakers, uint32_t channels,
                                  float value) {
    // 4800 frames at 48 kHz become 1600 at the voice rate. The read takes 1200 and leaves 400 for
    // the queue's margin. Just the last 200 are returned, well past the converter's answer to the
    // onset of the constant.
    Audio played(channels, Signal(kMixRate / 10));
    played[0].assign(played[0].size(), value);
    EXPECT_TRUE(speakers.play(interleave(played)));
    Signal block(1200);
    return source.Read(std::array{block.data()}, block.size(), 0) ? std::optional(tail(block, 200))
                                                                  : std::nullopt;
}

// The rate and the device are set before Start(), so that the worker has both when it opens its
// stream. Callers then wait for the listener before they play, since what is played earlier is not
// captured.
void start(RefSource& source, const std::wstring& deviceId = {}) {
    source.SetTargetRate(kVoiceRate);
    source.SetDeviceId(deviceId.c_str());
    source.Start();
}

TEST(LoopbackCapture, TakesAnyFloatMixAndSilentPacketsAsSilence) {
    // The mask is zero, so the mix does not say which loudspeakers its channels belong to. The
    // third format below has no extension at all.
    const auto floats = [](WORD channels) {
        return makeExtensibleFormat(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, kMixRate, channels, 32, 0);
    };
    for (const WAVEFORMATEXTENSIBLE& mix : {floats(2), floats(12), {toPlainFormat(floats(2))}}) {
        const LoopbackEndpoint speakers(mix);
        WasapiRef source;
        start(source);
        // A second Start() on a running source must do no harm.
        source.Start();
        ASSERT_TRUE(speakers.awaitListener());
        for (const float value : {0.25f, 0.0f}) {
            // Without the flush the round with zero could still read the 0.25 of the round before.
            source.Flush();
            EXPECT_NEAR(rms(referenceOf(source, speakers, mix.Format.nChannels, value).value()), value, 0.01);
        }
        source.Stop();
        // The endpoint plays on, but a stopped source has no reference to give, not even silence.
        EXPECT_FALSE(referenceOf(source, speakers, mix.Format.nChannels, 0.25f));
    }
}

// The worker converts in the mode of a processing call, so it makes of subnormal samples what the canceller
// would, zeros, and at no more cost than of others.
TEST(LoopbackCapture, ConvertsSubnormalSamplesAsAProcessingCallWould) {
    const LoopbackEndpoint speakers(kMixRate, 2);
    WasapiRef source;
    start(source);
    ASSERT_TRUE(speakers.awaitListener());
    // 1e-40 lies below the smallest normal float, about 1.2e-38, but is not zero. If the worker
    // converted it as it stands, the peak would be above zero.
    const std::optional<Signal> reference = referenceOf(source, speakers, 2, 1e-40f);
    ASSERT_TRUE(reference);
    EXPECT_EQ(peak(*reference), 0);
}

// What the worker hears from another stream enters the chain when the canceller reads it.
TEST(LoopbackCapture, HearsASampleThatIsNotFiniteAsZeroAndAHugeOneAsTheBound) {
    // Endpoint and source are made anew for each value, so both runs start from the same state and
    // may be compared exactly.
    const auto heardWith = [](float value) {
        const LoopbackEndpoint speakers(kMixRate, 2);
        WasapiRef source;
        start(source);
        EXPECT_TRUE(speakers.awaitListener());
        return referenceWith(value, [&](const Audio& piece, std::span<float* const> block) {
            EXPECT_TRUE(speakers.play(interleave(piece)));
            return source.Read(block, kBlock, 0);
        });
    };
    for (const OutsideSample& sample : kOutsideSamples) {
        const Audio expected = heardWith(sample.takenAs);
        ASSERT_GT(expected[0].size(), 10 * kBlock);
        EXPECT_TRUE(heardWith(sample.value) == expected) << sample;
    }
}

TEST(LoopbackCapture, ListensToTheNamedRenderEndpointOrElseTheDefaultOne) {
    // `usual` is made first and is the one expected to be heard when an id names no render
    // endpoint: that of a microphone, or of no device at all.
    const LoopbackEndpoint usual(kMixRate, 2), named(kMixRate, 2);
    const engine::PluggedEndpoint microphone(makeCom<engine::Endpoint>(kMicrophoneEndpoint));
    for (const auto& [id, heard] : {std::pair{named.endpoint().id(), &named},
                                    {microphone.endpoint()->id(), &usual},
                                    {L"no such device", &usual}}) {
        WasapiRef source;
        start(source, id);
        ASSERT_TRUE(heard->awaitListener());
        EXPECT_TRUE(referenceOf(source, *heard, 2, 0.25f));
    }
}

TEST(LoopbackCapture, StopsAWorkerThatIsSlowToOpenItsStream) {
    const LoopbackEndpoint speakers(kMixRate, 2);
    std::promise<void> opening;
    const auto slow = makeCom<engine::Endpoint>();
    // Called on the worker's thread when it activates the client. It reports that it has begun,
    // dawdles, and then passes on the client of the real endpoint. A promise can be fulfilled
    // once, so a second activation would throw.
    slow->provide(iidOf<IAudioClient>(), [&] {
        opening.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        ComPtr<IUnknown> client;
        speakers.endpoint().Activate(iidOf<IAudioClient>(), CLSCTX_ALL, nullptr, client.putVoid());
        return client;
    });
    const engine::PluggedEndpoint plugged(slow);
    // Counted after the endpoints are made and before the source, so that the difference is what
    // the source and its worker leave behind.
    const long objectsBefore = moduleLockCount;
    {
        WasapiRef source;
        start(source, slow->id());
        // The source is destroyed while the worker is still inside the 250 ms of its activation.
        // The count is equal afterwards only if the destructor waited for the worker to let go of
        // its objects.
        opening.get_future().wait();
    }
    EXPECT_EQ(moduleLockCount, objectsBefore) << "the worker lives on";
}

// Its worker pumps no messages, so a single-threaded apartment would be wrong for it, and would keep the
// stream waiting for a desktop.
TEST(LoopbackCapture, OpensItsStreamInTheMultithreadedApartment) {
    const LoopbackEndpoint speakers(kMixRate, 2);
    std::promise<HRESULT> joining;
    const auto probe = makeCom<engine::Endpoint>();
    probe->provide(iidOf<IAudioClient>(), [&] {
        // Joining the apartment again tells which one the worker is in: S_FALSE means that this
        // thread had already joined the multithreaded one. S_FALSE is a success as well and has to
        // be balanced by CoUninitialize().
        const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(result))
            CoUninitialize();
        joining.set_value(result);
        ComPtr<IUnknown> client;
        speakers.endpoint().Activate(iidOf<IAudioClient>(), CLSCTX_ALL, nullptr, client.putVoid());
        return client;
    });
    const engine::PluggedEndpoint plugged(probe);
    WasapiRef source;
    start(source, probe->id());
    EXPECT_EQ(joining.get_future().get(), S_FALSE) << "S_OK: without COM; RPC_E_CHANGED_MODE: in an STA";
    EXPECT_TRUE(speakers.awaitListener());
}

TEST(LoopbackCapture, SurvivesQuickLocksAndUnlocks) {
    const LoopbackEndpoint speakers(kMixRate, 2);
    // Each relock ends one worker and starts another. Every third cycle processes two blocks of
    // 512 first, so the relocks meet workers at different stages. After the hundredth the last
    // worker must still reach the endpoint.
    Chain chain({EFXNODE_ORIM_AEC}, mono(kVoiceRate), linearOnly());
    for (int cycle = 0; cycle < 100; ++cycle) {
        if (cycle % 3 == 0)
            chain.process({noise(1024, 0.1)});
        chain.relock();
    }
    EXPECT_TRUE(speakers.awaitListener());
}

/// The chain's first output when all microphones hear the same, while both loudspeakers play `played` at 48
/// kHz.
Signal runInLockstep(Chain& chain, const LoopbackEndpoint& speakers, const Signal& microphone,
                     const Signal& played) {
    // `ratio` is 3 for a chain at 16 kHz and 1 at 48 kHz, so a call of 400 frames goes with 1200
    // played ones. The division is a whole one: the chain's rate must divide 48 kHz, and `played`
    // must last as long as `microphone`. A last part shorter than a call is left out.
    const size_t call = chain.callFrames(), ratio = kMixRate / chain.formats().input.sampleRate;
    Signal output;
    for (size_t at = 0; at + call <= microphone.size(); at += call) {
        // Played before the chain is called, so that the reference is there when the canceller
        // reads it.
        EXPECT_TRUE(speakers.play(interleave(Audio(2, slice(played, at * ratio, call * ratio)))));
        const Signal block =
            chain.process(Audio(chain.formats().input.channels, slice(microphone, at, call)))[0];
        output.insert(output.end(), block.begin(), block.end());
    }
    return output;
}

/// Noise below 6 kHz, the same at 48 and at 16 kHz.
std::pair<Signal, Signal> noiseAtBothRates(double seconds) {
    // A low-pass of 95 taps, a sinc under a Hann window. The window is zero at 48 taps from the
    // middle, so the loop stops one short of that. The noise is 96 samples longer than the result,
    // which leaves enough of it behind the largest offset, 95.
    constexpr int kReach = 48;
    const Signal white = gaussianNoise(framesIn(seconds, kMixRate) + 2 * kReach, 0.2);
    Signal fast(framesIn(seconds, kMixRate)), slow(framesIn(seconds));
    for (int tap = 1 - kReach; tap < kReach; ++tap) {
        // sin(x / 4) / x puts the cutoff at an eighth of 48 kHz, that is 6 kHz. At tap 0 it would
        // be 0 / 0, so its limit, 0.25, is put in.
        const double x = std::numbers::pi * tap, window = 0.5 + 0.5 * std::cos(x / kReach);
        fast =
            mixed(fast, Samples(white).subspan(kReach + tap), tap == 0 ? 0.25 : window * std::sin(x / 4) / x);
    }
    // Every third sample is 16 kHz. Nothing much folds back, since the noise ends below the 8 kHz
    // that this rate can carry.
    for (size_t i = 0; i < slow.size(); ++i)
        slow[i] = fast[3 * i];
    return {fast, slow};
}

TEST(LoopbackEchoCanceller, SubtractsWhatAnEndpointOfAnotherRatePlays) {
    const auto [played, slow] = noiseAtBothRates(5);
    // The echo is a plain delay of 1920 frames at half the level, which a linear model can match.
    // With the suppressors off, the drop measured below is that of the model alone.
    const Signal echo = scaled(delayed(slow, framesIn(0.120)), 0.5);
    const LoopbackEndpoint speakers(kMixRate, 2);
    Chain chain({EFXNODE_ORIM_AEC}, mono(kVoiceRate), linearOnly(), {.callFrames = 400});
    ASSERT_TRUE(speakers.awaitListener());
    // The first three seconds are left to the filter to adapt. -17 dB leaves about a seventh of
    // the echo's amplitude.
    EXPECT_LT(changeDb(runInLockstep(chain, speakers, echo, played), echo, 3, 5), -17);
}

TEST(LoopbackEchoCanceller, WorksInsideTheWholeVoiceSection) {
    constexpr double kSeconds = 11, kNearEndFrom = 8;
    // The far end speaks for 8 s and is then silent, and the talker starts just then. So the
    // seconds before 8 hold nothing but echo, those after it next to none, and each can be
    // measured by itself.
    const Signal farEnd = speech(Voice::Male, kMixRate, framesIn(kNearEndFrom, kMixRate), 0.1);
    const Signal played = joined(farEnd, Signal(framesIn(kSeconds - kNearEndFrom, kMixRate)));
    const Signal talker = delayed(speech(Voice::Female, kMixRate, played.size()), farEnd.size());
    const Signal microphone = mixed(roomEcho(played, kMixRate), talker);

    for (const Format& format : {mono(kMixRate), stereo(kMixRate)}) {
        const LoopbackEndpoint speakers(kMixRate, 2);
        Chain chain({EFXMOD_ASRC_IN, EFXMOD_FIXED_SR_16K, EFXNODE_ORIM_AEC, EFXMOD_STFT,
                     EFXNODE_ORIM_NOISEREDUCTION, EFXNODE_ORIM_MICBEAMPLUS, EFXNODE_VAD_AUTO_MUTE,
                     EFXMOD_ISTFT, EFXMOD_ASRC_OUT, EFXMOD_SILENCE_ON_FAILURE},
                    format,
                    {{PKEY_QV_AEC_1, true}, {kNoiseReductionEnableKey, true}, {kBeamFormingEnableKey, true}},
                    {.endpoint = kMicrophoneEndpoint, .callFrames = 960});
        ASSERT_TRUE(speakers.awaitListener());
        // The delay of the section is not made up for, as just levels over several seconds are
        // compared.
        const Signal output = runInLockstep(chain, speakers, microphone, played);
        EXPECT_LT(changeDb(output, microphone, 4, kNearEndFrom, kMixRate), -35) << format.channels;
        // The talker passes two noise reducers, each of which takes some 2 dB.
        EXPECT_NEAR(changeDb(output, talker, kNearEndFrom, kSeconds, kMixRate), 0, 7) << format.channels;
    }
}

TEST(LoopbackEchoCanceller, LeavesTheMicrophoneUncancelledWithoutAFloatMix) {
    // The microphone hears exactly what is played, the easiest echo to cancel. An unchanged level
    // therefore means that there was no reference.
    const auto [played, echo] = noiseAtBothRates(2);
    for (const auto& [subtype, bits] : {std::pair<GUID, WORD>{KSDATAFORMAT_SUBTYPE_PCM, 16},
                                        {KSDATAFORMAT_SUBTYPE_PCM, 32},
                                        {KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 64}}) {
        const LoopbackEndpoint speakers(makeExtensibleFormat(subtype, kMixRate, 2, bits, kMaskStereo));
        // A mix of another sample type is turned down by Open() with 1. No listener is awaited
        // here, since none will come.
        EXPECT_EQ(WasapiRef().Open(), 1);
        Chain chain({EFXNODE_ORIM_AEC}, mono(kVoiceRate), linearOnly(), {.callFrames = 1600});
        EXPECT_NEAR(changeDb(runInLockstep(chain, speakers, echo, played), echo, 1, 2), 0, 0.3);
    }
}

}  // namespace
}  // namespace qvapo::test
