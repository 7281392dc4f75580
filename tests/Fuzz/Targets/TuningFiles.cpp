// Each tuning file goes through its module in a container, so that what was read is also used.

#include "Fuzz/Targets/Targets.h"
#include "Module/Keys/EqDynamicsKeys.h"
#include "Module/Keys/SpatialKeys.h"
#include "Module/Keys/VoiceCaptureKeys.h"
#include "Support/Chain/Chain.h"
#include "Support/TempFolder.h"

namespace qvapo::test {
namespace {

PropVariant fileOf(std::string_view text) {
    static const TempFolder folder;
    return folder.write("tuning.txt", text).wstring();
}

/// Whether the output is finite, for some noise at each of the rates.
bool play(const std::vector<ModuleId>& modules, const Settings& settings,
          std::initializer_list<uint32_t> rates) {
    static const Audio input = noiseAudio(2, 1024, 0.25);
    Chain chain(modules, stereo(*rates.begin()), settings, {.callFrames = 1024, .lock = false});
    bool finite = true;
    for (const uint32_t rate : rates) {
        require(SUCCEEDED(chain.lock(stereo(rate))), "no tuning file prevents a lock");
        finite = allFinite(interleave(chain.process(input))) && finite;
        chain.unlock();
    }
    return finite;
}

}  // namespace

void fuzzGraphicEqTuning(std::string_view input) {
    require(play({EFXMOD_PRESET_GRAPHICEQ}, {{PKEY_QV_GraphicEQ_14, fileOf(input)}}, {8000, 48000}),
            "the output is finite");
}

void fuzzBassAndStereoTuning(std::string_view input) {
    const PropVariant file = fileOf(input);
    const Settings settings{{PKEY_QV_EndpointBass, true},
                            {QVPKEY_ORIM_SpeakerEQ_TuningFile.at<std::wstring>(0), file},
                            {PKEY_QV_StereoEnhance_2.at<bool>(0), true},
                            {PKEY_QV_StereoEnhance_1.at<std::wstring>(0), file}};
    require(play({EFXNODE_ORIM_STEREO_ENHANCE, EFXNODE_ORIM_BASSMGMT}, settings, {48000}),
            "the output is finite");
}

// These two files hold spectra of any finite size, so the output may overflow.

void fuzzSpeakerEqTuning(std::string_view input) {
    play({EFXNODE_ORIM_SPEAKEREQ},
         {{PKEY_QV_SpeakerEQ_1, true}, {QVPKEY_ORIM_SpeakerEQ_TuningFile.at<std::wstring>(0), fileOf(input)}},
         {44100, 48000});
}

void fuzzMicBeamTuning(std::string_view input) {
    play({EFXNODE_ORIM_MICBEAM}, {{kBeamFormingEnableKey, true}, {PKEY_QV_MicBeam_1, fileOf(input)}},
         {16000});
}

}  // namespace qvapo::test
