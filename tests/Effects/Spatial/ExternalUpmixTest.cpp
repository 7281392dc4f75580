/*
 * Replaces an external COM object with a fake and checks how the upmix module hands audio to it
 * and takes audio back. The fixture registers the fake under the class ID the module creates, so a
 * chain that chooses the object ends up calling the fake's processing interface. The fake inverts
 * the sound, which shows whether it was used, and it records formats and initialisations for the
 * tests to read.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Effects/Spatial/DTSNeoPCEfxMod.h"
#include "Engine/ClassRegistration.h"
#include "Module/Keys/SpatialKeys.h"
#include "Support/Chain/Chain.h"
#include "Support/OutsideSamples.h"

namespace qvapo::test {
namespace {

/// Stands in for the external object. It inverts a stereo stream, and can hand back one sample of its own.
class FakeUpmixer final : public ComObject<IUnknown> {
public:
    // A second interface of the same COM object, so identity and reference count must come from
    // the owner.
    struct Face final : IExternalProcessor {
        // The owner is held without a reference. The face is a member of it, and a counted
        // reference would keep the object alive for good.
        explicit Face(IUnknown& object) : owner(object) {}

        HRESULT QueryInterface(REFIID iid, void** result) override {
            return owner.QueryInterface(iid, result);
        }
        ULONG AddRef() override { return owner.AddRef(); }
        ULONG Release() override { return owner.Release(); }

        HRESULT Initialize(BOOL, UINT32, void*) override {
            ++initialisations;
            return initialiseResult;
        }
        HRESULT SetFormats(const UNCOMPRESSEDAUDIOFORMAT* input, const UNCOMPRESSEDAUDIOFORMAT*) override {
            format = *input;
            // Positions count from the start of a stream, and the fake outlives the chains, so
            // each new format starts the count again.
            handedBack = 0;
            return S_OK;
        }
        HRESULT Process(FLOAT32* input, void* output, UINT32 frames) override {
            auto* samples = static_cast<float*>(output);
            std::transform(input, input + 2 * frames, samples, std::negate());
            // The default position of SIZE_MAX never falls inside a block. With blocks of 480
            // frames, position 2001 falls in the third, which starts at 1920, and replaces sample
            // 81.
            if (planted.at >= handedBack && planted.at < handedBack + 2 * frames)
                samples[planted.at - handedBack] = planted.value;
            handedBack += 2 * frames;
            return S_OK;
        }

        IUnknown& owner;
        HRESULT initialiseResult = S_OK;
        int initialisations = 0;
        UNCOMPRESSEDAUDIOFORMAT format{};
        struct {
            size_t at = SIZE_MAX;  ///< in interleaved samples since the stream started
            float value = 0.0f;
        } planted;
        size_t handedBack = 0;
    };

    HRESULT QueryInterface(REFIID iid, void** result) override {
        if (iid != IID_DTSNeoPC)
            return ComDerived::QueryInterface(iid, result);
        // COM requires a reference for each interface pointer handed out.
        AddRef();
        *result = static_cast<IExternalProcessor*>(&face);
        return S_OK;
    }

    Face face{*this};
};

class ExternalUpmix : public testing::Test {
protected:
    static Chain chainWith(uint32_t handOff) {
        return {{EFXNODE_TAVON_DTSNeoPC},
                stereo(48000),
                {{PKEY_QV_DTSNeoPC_1, handOff}},
                {.kind = ContainerKind::SFX}};
    }

    ComPtr<FakeUpmixer> fake_ = makeCom<FakeUpmixer>();
    // The factory returns the same fake each time, which lets a test set it up before the chain
    // exists and inspect it afterwards.
    engine::ClassRegistration registration_{CLSID_DTSNeoPC, [this] { return ComPtr<IUnknown>(fake_.get()); }};
    const Audio input_ = noiseAudio(2, 1920);
};

TEST_F(ExternalUpmix, DeliversTheObjectsOutputAndReportsItsLatency) {
    Chain chain = chainWith(2);
    EXPECT_EQ(chain.processAligned(input_), (Audio{scaled(input_[0], -1), scaled(input_[1], -1)}));
    EXPECT_EQ(chain.latency(), 6667);
    EXPECT_EQ(fake_->face.format.dwSamplesPerFrame, 2u);
    EXPECT_EQ(fake_->face.format.fFramesPerSecond, 48000);
}

// The object is not ours, so what it hands back enters the chain as the engine's input does.
TEST_F(ExternalUpmix, TakesASampleFromTheObjectThatIsNotFiniteAsZeroAndAHugeOneAsTheBound) {
    constexpr size_t kFrame = 1000;
    for (const OutsideSample& sample : kOutsideSamples) {
        Chain chain = chainWith(2);
        // The doubled frame plus 1 picks the right channel of interleaved stereo. The container's
        // delay is added because the object sees the input that much later, while processAligned()
        // takes the delay out again.
        fake_->face.planted = {2 * (kFrame + chain.containerDelay()) + 1, sample.value};
        Audio expected{scaled(input_[0], -1), scaled(input_[1], -1)};
        expected[1][kFrame] = sample.takenAs;
        const Audio output = chain.processAligned(input_);
        EXPECT_TRUE(output == expected) << sample << ", handed on as " << output[1][kFrame];
    }
}

TEST_F(ExternalUpmix, PassesThroughUnlessTheObjectIsChosenAndStarts) {
    // Only a hand-off of 2 chooses the object. S_FALSE is a success code in COM, yet here it must
    // count as a failure to start.
    for (const auto& [handOff, start] : {std::pair{0u, S_OK}, {1u, S_OK}, {3u, S_OK}, {2u, S_FALSE}}) {
        fake_->face.initialiseResult = start;
        Chain chain = chainWith(handOff);
        EXPECT_EQ(chain.processAligned(input_), input_) << handOff;
        EXPECT_EQ(chain.latency(), 0);
    }
}

TEST_F(ExternalUpmix, LinkingCreatesTheObjectOnce) {
    const auto module = makeCom<CDTSNeoPCEfxMod>();
    // The module links to the object only through 34. Linking twice must not initialise it again,
    // whatever the first argument is.
    EXPECT_EQ(module->LinkNode(nullptr, 33), S_FALSE);
    EXPECT_EQ(fake_->face.initialisations, 0);
    EXPECT_EQ(module->LinkNode(nullptr, 34), S_OK);
    EXPECT_EQ(module->LinkNode(this, 34), S_OK);
    EXPECT_EQ(fake_->face.initialisations, 1);
}

}  // namespace
}  // namespace qvapo::test
