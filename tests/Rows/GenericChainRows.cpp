#include "Rows/GenericChainRows.h"

#include "Module/Keys/EchoKeys.h"
#include "Support/Chain/EveryEffect.h"
#include "Support/Chain/RecordedReference.h"

namespace qvapo::test {
namespace {

Row playbackRow(std::string name, ContainerKind kind) {
    return {.name = std::move(name),
            .on = everyPlaybackEffect(),
            .options = {.kind = kind},
            .speed = 50,
            .switchesOnly = true,
            .surroundings = addSpeakerTuning};
}

const Rows rows([] { return RowList{genericPlaybackRow(), genericGlobalRow(), genericCaptureRow()}; });

}  // namespace

Row genericPlaybackRow() { return playbackRow("GenericPlayback", ContainerKind::MFX); }

Row genericGlobalRow() {
    Row row = playbackRow("GenericGlobal", ContainerKind::GFX);
    row.soundsInSilence = true;  // its virtual bass
    return row;
}

Row genericCaptureRow() {
    // The checks compare one lock with the next, and what the delay search finds outlasts a lock.
    Settings on = everyCaptureEffect();
    on.push_back({kAecSearchKey, 0.0f});
    const auto played = std::make_shared<Recording>(Recording{{gaussianNoise(16000, 0.1, 7)}});
    return {.name = "GenericCapture",
            .on = on,
            .options = withReference(played, {.kind = ContainerKind::SFX, .endpoint = kMicrophoneEndpoint}),
            .stimulus = speechStimulus,
            .seconds = 1,
            .speed = 60,
            // Inside the voice section the microphones run at 16 kHz, where a filter's half-peak is read on a
            // grid of three samples of the stream; after it, the leveller's quiet contour moves the
            // half-peaks of the channels that the section filtered differently by a sample each way.
            .phaseSeconds = (3.0 + 2.0) / 48000,
            .switchesOnly = true,
            .played = played};
}

}  // namespace qvapo::test
