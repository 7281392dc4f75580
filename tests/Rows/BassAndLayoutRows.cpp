/*
 * Registers two lists of rows: effects on the bass and the stereo image, and modules that change
 * the speaker layout or depend on it. The two Rows objects at the end hold only pointers to
 * bassRows and layoutRows, so each list is built when allRows calls its function, not at start-up.
 */
#include "Effects/Spatial/AudioPositionSection.h"
#include "Effects/Spatial/SpeakerFillEfxMods.h"
#include "Module/Keys/SpatialKeys.h"
#include "Rows/Rows.h"

namespace qvapo::test {
namespace {

constexpr Format k5Point1 = layout(kMask5Point1, 48000);
constexpr Format k5Point1Side = layout(kMask5Point1Side, 48000);

/// Noise under a low tone, which the bass effects have something to do with.
Audio bassStimulus(const Format& format, size_t frames) {
    Audio audio = noiseStimulus(format, frames);
    // The same tone goes in phase into every channel, the LFE included, and is made at the
    // format's own rate so that it stays at 60 Hz at whichever rate a row runs.
    for (Signal& channel : audio)
        channel = mixed(channel, sine(60, format.sampleRate, frames, 0.1));
    return audio;
}

// BassManagement and VirtualBass build the same module and differ in the key they turn on. A
// full-range mask of 0u marks no speaker as full range, which fits BassManagement's
// Speakers::Every; BassRedirection marks the front pair and keeps the default, Some.
RowList bassRows() {
    return {
        {.name = "BassBoost",
         .modules = {EFXNODE_BASSBOOST},
         .on = {{PKEY_QV_Tavon_4.at<bool>(0), true},
                {PKEY_QV_Tavon_4.at<int32_t>(1), 600},
                {kFullRangeSpeakersKey, 0u}},
         .stimulus = bassStimulus,
         .equalisesAt = kBandSectionRates,
         .speed = 1000},
        {.name = "BassRedirection",
         .modules = {EFXNODE_BASSMGT},
         .on = {{PKEY_QV_BassManagement_1.at<bool>(0), true}, {kFullRangeSpeakersKey, kMaskStereo}},
         .formats = k5Point1,
         .stimulus = bassStimulus,
         .equalisesAt = kBandSectionRates,
         // The LFE's low-pass has both its zeros at half the rate, so from 5 kHz up its stop band, some
         // 70 dB down, lies deeper at the lower rates.
         .alikeBelowHz = 4000},
        {.name = "BassManagement",
         .modules = {EFXNODE_ORIM_BASSMGMT},
         .on = {{PKEY_QV_BassMgmt_1, true}, {kFullRangeSpeakersKey, 0u}},
         .formats = k5Point1,
         .stimulus = bassStimulus,
         .speakers = Speakers::Every,
         .equalisesAt = kBandSectionRates},
        {.name = "VirtualBass",
         .modules = {EFXNODE_ORIM_BASSMGMT},
         .on = {{PKEY_QV_BassMgmt_3, true}},
         .stimulus = bassStimulus,
         .speed = 1000,
         .soundsInSilence = true},
        {.name = "StereoEnhance",
         .modules = {EFXNODE_ORIM_STEREO_ENHANCE},
         .on = {{PKEY_QV_StereoEnhance_2.at<bool>(0), true}},
         // Its fixed filters are the same in radians at 44.1 and 48 kHz, and serve the base rate above.
         .equalisesAt = {48000},
         .speed = 1000},
    };
}

// Makes the named shared memory, backed by the paging file, before the chain exists. The returned
// pointer owns the handle, and RowChain destroys its chain before its surroundings, so the mapping
// outlasts the module that uses it.
std::shared_ptr<void> createPositionMapping(Settings&) {
    return UniqueHandle(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                           sizeof(AudioPositions), AudioPositions::kName));
}

RowList layoutRows() {
    const ChainOptions stream{.kind = ContainerKind::SFX};
    // The switch must stay first: SpeakerFillAtUnity takes fill[0] alone and leaves the second
    // value unset.
    const Settings fill{{PKEY_QV_StereoSurround_1.at<bool>(0), true},
                        {PKEY_QV_StereoSurround_1.at<int32_t>(1), 50}};
    // A copy, so that the other rows keep the plain options. Its factory puts
    // CStereoSurround2EfxMod in place of the module for one id and returns null for any other.
    ChainOptions unityFill = stream;
    unityFill.createModule = [](ModuleId id) {
        return id == EFXNODE_STEREO_SURROUND_FIXED ? ComPtr<IAPOEfxMod>(makeCom<CStereoSurround2EfxMod>())
                                                   : nullptr;
    };
    // Fills in what the short rows share. A call that stops at the sound, such as LeftToBoth's,
    // gets no settings and Speakers::Remixed; ExternalUpmixAbsent passes Speakers::Some because
    // its channels must stay in step.
    const auto row = [&](const char* name, ModuleId id, FormatPair formats, Sound sound,
                         const Settings& on = {}, Speakers speakers = Speakers::Remixed) {
        return Row{.name = name,
                   .modules = {id},
                   .on = on,
                   .formats = formats,
                   .options = stream,
                   .sound = sound,
                   .speakers = speakers};
    };

    return {
        {.name = "MatrixEncoder",
         .modules = {EFXNODE_ORIM_MATRIXENCODER},
         .formats = {k5Point1, stereo(48000)},
         .options = stream,
         .speed = 600,
         .switches = {{PKEY_QV_MatrixEncoder_1, true}}},
        row("SpeakerFill", EFXNODE_STEREO_SURROUND_FIXED, {stereo(48000), k5Point1}, Sound::Audible, fill),
        {.name = "SpeakerFillAtUnity",
         .modules = {EFXNODE_STEREO_SURROUND_FIXED},
         .on = {fill[0]},
         .formats = {mono(48000), layout(kMask7Point1, 48000)},
         .options = unityFill},
        row("SideToRear", EFXMOD_5D1_SIDE_TO_REAR, {k5Point1Side, k5Point1}, Sound::Identical),
        row("RearToSide", EFXMOD_5D1_REAR_TO_SIDE, {k5Point1, k5Point1Side}, Sound::Identical),
        row("LeftToBoth", EFXMOD_MONO_TO_STEREO, stereo(48000), Sound::Audible),
        row("MonoToStereo", EFXMOD_MONO2STEREO, {mono(48000), stereo(48000)}, Sound::Audible),
        // Without its engine the upmix passes every channel on as it came, so it must keep them in step.
        row("ExternalUpmixAbsent", EFXNODE_TAVON_DTSNeoPC, stereo(48000), Sound::Identical,
            {{PKEY_QV_DTSNeoPC_1, 2u}}, Speakers::Some),
        {.name = "AudioPosition",
         .modules = {EFXNODE_AUDIO_POSITION},
         .formats = k5Point1,
         .sound = Sound::Identical,
         .surroundings = createPositionMapping},
    };
}

const Rows bass(bassRows);
const Rows layouts(layoutRows);

}  // namespace
}  // namespace qvapo::test
