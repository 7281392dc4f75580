#pragma once

// The fixture through which every effect is measured: a real container on a stand-in endpoint.
//
//     Chain chain({EFXNODE_SWAP}, stereo(48000), {{kEnable, true}, {kGainDb, 6.0f}});
//     const Audio output = chain.process(noiseAudio(2, 4800));
//
// A value's C++ type is its variant type, whatever the key expects: true is VT_BOOL, 5 VT_I4, 5u VT_UI4,
// 5.0f VT_R4, L"text" VT_LPWSTR, std::vector<float> a vector of VT_R4, and PropVariant() no value.

#include <bit>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DSP/Primitives/Speakers.h"
#include "Engine/Options.h"
#include "Module/Keys/Key.h"
#include "Platform/Com/ComPtr.h"
#include "Support/Meters.h"
#include "Support/Signals.h"

namespace qvapo {
struct IAPOEfxMod;
namespace engine {
class Endpoint;
class Stream;
}  // namespace engine
}  // namespace qvapo

namespace qvapo::test {

using engine::EndpointOptions;
using engine::Format;
using engine::InitStructure;
using engine::Store;
using Settings = std::vector<engine::Property>;

constexpr Format layout(uint32_t mask, uint32_t rate) {
    return {rate, static_cast<uint32_t>(std::popcount(mask)), mask};
}
constexpr Format mono(uint32_t rate) { return layout(kMaskMono, rate); }
constexpr Format stereo(uint32_t rate) { return layout(kMaskStereo, rate); }

/// So many channels with mask 0.
constexpr Format unmasked(uint32_t channels, uint32_t rate) { return {rate, channels, 0}; }

/// AC-3 over S/PDIF, which travels as two channels of 16 bits.
constexpr Format ac3(uint32_t rate, uint32_t mask = kMask5Point1) {
    return {rate, 2, mask, engine::Encoding::Ac3};
}

/// One format for both sides, or `{input, output}`.
struct FormatPair {
    constexpr FormatPair(Format both) : input(both), output(both) {}
    constexpr FormatPair(Format in, Format out) : input(in), output(out) {}

    Format input;
    Format output;
};

inline constexpr EndpointOptions kHeadphonesEndpoint{.formFactor = Headphones};
inline constexpr EndpointOptions kMicrophoneEndpoint{.formFactor = Microphone, .flow = eCapture};

struct ChainOptions {
    ContainerKind kind = ContainerKind::MFX;
    EndpointOptions endpoint;
    ModuleId startId = EDGE_PLANAR;
    ModuleId endId = EDGE_PLANAR;
    uint32_t callFrames = 0;  ///< frames a processing call; 0 is 10 ms
    bool lock = true;         ///< whether the constructor locks; it throws if that fails
    InitStructure init = InitStructure::SystemEffects3;
    GUID mode = AUDIO_SIGNALPROCESSINGMODE_DEFAULT;

    /// A test's own modules. It is asked for every id; null leaves the module to the factory.
    std::function<ComPtr<IAPOEfxMod>(ModuleId id)> createModule;

    /// Runs before the container is initialised, when the settings are in their stores.
    std::function<void(engine::Endpoint&)> prepareEndpoint;
};

/// A container with its endpoint. The stream runs on from one call to the next; only a lock restarts it.
/// While one thread processes, others may call `set` and `effects`.
class Chain {
public:
    /// Without modules, the container takes the chain that its tables give for the kind and the endpoint.
    /// The settings are in the stores before it is initialised.
    Chain(const std::vector<ModuleId>& modules, FormatPair formats, const Settings& settings = {},
          const ChainOptions& options = {});
    Chain(Chain&&) noexcept;
    Chain& operator=(Chain&&) noexcept;
    ~Chain();

    /// The answer of the format checks: S_OK if both formats are taken as they are.
    HRESULT negotiate();

    /// Runs the format checks, as the engine would, and returns what the lock itself says.
    HRESULT lock();
    HRESULT lock(FormatPair formats);
    HRESULT unlock();

    /// Unlocks and locks again; throws on failure.
    void relock();
    void relock(FormatPair formats);

    /// Changes a value through a notification. The modules act on it from the second call on.
    void set(const PROPERTYKEY& key, const PropVariant& value);
    void set(const PROPERTYKEY& key, const PropVariant& value, Store store);
    void set(const Settings& settings);

    /// The output for this input, as long as it, in calls of `callFrames`. If the input ends inside a
    /// call, that call is short; but where this would make the container start to buffer in mid-stream,
    /// it is filled up with silence instead. AC-3 words come out as their signed integer values.
    Audio process(const Audio& input);

    /// The same with the container's own delay taken out, by running that much silence after the input.
    Audio processAligned(const Audio& input);

    /// One call of `frames`, at most `callFrames`, on interleaved buffers that may be the same. Returns
    /// the output connection as the container left it. Does not allocate.
    APO_CONNECTION_PROPERTY processCall(float* input, void* output, uint32_t frames,
                                        APO_BUFFER_FLAGS flags = BUFFER_VALID);

    /// Runs silence for at least this long and at least two calls, so that changes have taken effect.
    void settle(double seconds = 0.25);

    /// The steady-state gain for a sine in one input channel: half a second to settle, half to measure.
    double gainDbAt(double hz, size_t inChannel = 0, size_t outChannel = 0, double amplitude = 0.1);

    /// Every output channel's answer to an impulse in one input channel, after `settle`, without the
    /// container's own delay, and divided by the amplitude.
    Audio impulseResponse(size_t frames, size_t inChannel = 0, float amplitude = 1.0f);

    /// What the container reports, in units of 100 ns.
    HNSTIME latency() const;

    /// The frames by which the container's own buffering delays a chain that it does not bypass: none
    /// while every call is a multiple of `moduleFrames`, else that many. Both are known from the log, so
    /// both are 0 with the two older init structures.
    size_t containerDelay() const;
    uint32_t moduleFrames() const;

    uint32_t callFrames() const;
    const FormatPair& formats() const;

    /// The ids that the container asked for, in chain order, without the start and the end module.
    const std::vector<ModuleId>& modules() const;

    std::vector<GUID> effects() const;
    bool listsEffect(const GUID& effect) const;

    /// Whether the container has signalled a change of the effect list since the last question.
    bool effectsChanged() const;

    std::vector<std::string> log() const;
    bool logged(std::string_view text) const;

    /// Whether the container, at its latest lock, said that it passes the stream by its chain untouched.
    /// Nothing if its log does not say, as with the two older init structures.
    std::optional<bool> passesBy() const;

    /// One of the container's interfaces; null if it has none.
    template <class Interface>
    ComPtr<Interface> as() const {
        return container().as<Interface>();
    }
    ComPtr<IUnknown> container() const;

    /// The engine behind the fixture, with the endpoint and its stores (Engine/Stream.h).
    engine::Stream& stream() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qvapo::test
