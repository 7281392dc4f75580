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
            .remembersLevels = true,    // its levellers
            .keeps = Row::Keeps::Gain,  // the volume leveller's, in 3-D surround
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
    const auto played = std::make_shared<Recording>(Recording{{gaussianNoise(32000, 0.1, 7)}});
    return {.name = "GenericCapture",
            .on = on,
            .options = withReference(played, {.kind = ContainerKind::SFX, .endpoint = kMicrophoneEndpoint}),
            .stimulus = speechStimulus,
            .seconds = 1,
            .speed = 60,
            .switchesOnly = true,
            .remembersLevels = true,        // its leveller, auto-mute and beam
            .keeps = Row::Keeps::EchoPath,  // its microphone hears nothing of what is played
            .played = played};
}

}  // namespace qvapo::test
