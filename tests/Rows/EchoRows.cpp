#include "Effects/VoiceCapture/EchoSettings.h"
#include "Rows/Rows.h"
#include "Support/Chain/RecordedReference.h"
#include "Support/Speech.h"

namespace qvapo::test {
namespace {

constexpr uint32_t kRate = 48000;
constexpr float kEchoDelayMs = 20;
constexpr size_t kEchoDelayFrames = 960 - 512;  // the container's buffering adds a block

/// As long as the benchmark's input, so that the two stay in step when they start over.
const Signal& played() {
    static const Signal signal = gaussianNoise(4 * kRate, 0.1, 7);
    return signal;
}

Audio echoAndSpeech(const Format& format, size_t frames) {
    Signal heard = speech(Voice::Female, format.sampleRate, frames);
    for (size_t i = 0; i < frames; ++i)
        heard[i] += 0.3f * played()[(i + played().size() - kEchoDelayFrames) % played().size()];
    return Audio(format.channels, heard);
}

/// The reference delay starts as what the search will find, since that outlasts a lock. The post-filter
/// is shallow, at the same cost, because the checks do not keep their input in step with the recording.
Row canceller(std::string name, ModuleId id, double speed) {
    const auto recording = std::make_shared<Recording>(Recording{{played()}});
    return {.name = std::move(name),
            .modules = {id},
            .on = {{PKEY_QV_AEC_1, true}, {PKEY_QV_AEC_3, kEchoDelayMs}, {PKEY_QV_AEC_10, 3.0f}},
            .formats = mono(kRate),
            .options = withReference(recording),
            .stimulus = echoAndSpeech,
            .speed = speed,
            .inStep = linearOnly(),
            .played = recording};
}

const Rows rows([] {
    return RowList{
        canceller("EchoCanceller", EFXNODE_ORIM_AEC, 140),
        canceller("EchoCancellerFixedDelay", EFXNODE_TOLVA_AEC, 140),
        {.name = "EchoReferenceTap", .modules = {EFXMOD_AEC_REF}, .sound = Sound::Identical},
    };
});

}  // namespace
}  // namespace qvapo::test
