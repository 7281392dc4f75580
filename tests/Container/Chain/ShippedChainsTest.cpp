/*
 * Runs the chains that the chain tables assign to devices and checks that sound comes out at a
 * plausible level with finite samples. The table rows are grouped into one test parameter per kind
 * and template, and each device of a group is locked in several formats, with effects off and then
 * on. Two more tests take generic chains through layout changes and replace one module at a time
 * to see that it matters. EffectsOn supplies the settings and holds the files they refer to, so it
 * has to outlive the chains.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Container/Chain/ChainTables.h"
#include "Container/Chain/EffectFactory.h"
#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/EqDynamicsKeys.h"
#include "Module/Keys/VoiceCaptureKeys.h"
#include "Module/VoiceModuleKeyList.h"
#include "Support/Chain/EveryEffect.h"
#include "Support/Speech.h"
#include "Support/TempFolder.h"

namespace qvapo::test {
namespace {

using enum ContainerKind;

constexpr uint32_t kRate = 48000;

/// The rows of one table that name one template.
struct Shipped {
    std::string name;
    ContainerKind kind;
    uint32_t templateId;
    std::vector<DeviceTriple> devices;
};

// Lets the test framework print a parameter by its name; without it, the raw bytes of the struct
// would appear.
std::ostream& operator<<(std::ostream& stream, const Shipped& shipped) { return stream << shipped.name; }

std::vector<Shipped> shippedChains() {
    constexpr std::pair<const char*, ContainerKind> kKinds[] = {
        {"Lfx", LFX}, {"Sfx", SFX}, {"Gfx", GFX}, {"Mfx", MFX}, {"Efx", EFX}, {"Osfx", OSFX}, {"Omfx", OMFX}};
    std::vector<Shipped> chains;
    for (const auto& [name, kind] : kKinds) {
        // Rows that share a template end up under one key, and the ordered map keeps the list the
        // same from run to run. The kind's name plus the template id is unique, as in Sfx3 for
        // template 3 of the SFX table, which test names require.
        std::map<uint32_t, std::vector<DeviceTriple>> devicesOf;
        for (const ChainTableRow& row : chainTable(kind))
            devicesOf[row.templateId].push_back(row.device);
        for (const auto& [templateId, devices] : devicesOf)
            chains.push_back({name + std::to_string(templateId), kind, templateId, devices});
    }
    return chains;
}

/// Every effect on, with the files that some of them need.
class EffectsOn {
public:
    // addSpeakerTuning receives playback_, so playback_ must already be built. Members are
    // initialised in the order of their declaration, not of this list, which is why playback_ has
    // to stay declared ahead of speakerTuning_.
    EffectsOn() : speakerTuning_(addSpeakerTuning(playback_)) {
        const auto preset = folder_.write("eq.txt", "OrimEQForTuning\nfs 44100\nGain5 -6\nfs 48000\n");
        playback_.push_back({PKEY_QV_GraphicEQ_14, preset.wstring()});
    }

    // Returns a copy, so the headphone mode added here does not leak into the settings for
    // speakers.
    Settings at(EndpointId endpoint) const {
        Settings settings = endpoint == ENDPT_MICROPHONE ? everyCaptureEffect() : playback_;
        if (endpoint == ENDPT_HEADPHONES)
            settings.push_back({QVPKEY_ORIM_Speaker_Mode, kSpeakerModeHeadphones});
        return settings;
    }

private:
    Settings playback_ = everyPlaybackEffect();
    // Keeps whatever addSpeakerTuning returned alive for as long as the settings are in use.
    std::shared_ptr<void> speakerTuning_;
    TempFolder folder_;
};

ChainOptions optionsFor(ContainerKind kind, const DeviceTriple& device) {
    // Indexed by the endpoint id, so the order must follow the EndpointId values, and an id has to
    // lie between 0 and 6.
    constexpr EndpointFormFactor kFormFactorOf[] = {
        UnknownFormFactor, Speakers, Headphones, SPDIF, Microphone, DigitalAudioDisplayDevice, Headset};
    // Only the microphone endpoint captures; a headset counts as a render device here.
    const EDataFlow flow = device.endptId == ENDPT_MICROPHONE ? eCapture : eRender;
    return {.kind = kind, .endpoint = {kFormFactorOf[device.endptId], flow, device.hwId, device.configId}};
}

std::vector<Format> formatsAt(EndpointId endpoint) {
    if (endpoint == ENDPT_MICROPHONE)
        return {mono(44100), mono(kRate), stereo(44100), stereo(kRate)};
    return {stereo(44100),
            stereo(kRate),
            stereo(96000),
            stereo(192000),
            layout(kMask5Point1, kRate),
            layout(kMask7Point1, kRate)};
}

bool holds(const Chain& chain, ModuleId id) { return std::ranges::count(chain.modules(), id) > 0; }

/// Long enough for a chain's delays to pass: noise, or speech where a noise reducer would take that away.
Audio soundFor(const Chain& chain, EndpointId endpoint) {
    const Format& format = chain.formats().input;
    const bool capture = endpoint == ENDPT_MICROPHONE;
    // Noise lasts an eighth of a second, 6000 frames at 48000 Hz. Capture chains get speech even
    // if they hold no noise reducer.
    if (!capture && !holds(chain, EFXNODE_ORIM_TDNOISEREDUCTION))
        return noiseAudio(format.channels, format.sampleRate / 8, 0.1);

    // All channels carry the same speech for 0.6 seconds, 28800 frames at 48000 Hz.
    Audio audio(format.channels, speech(Voice::Male, format.sampleRate, format.sampleRate * 6 / 10));
    // Identical channels would sit in the centre, where the suppressor takes the voice away.
    // Inverting the second channel avoids that, and needs a format with at least two channels.
    if (holds(chain, EFXNODE_ORIM_VOCAL_SUPPRESSOR))
        audio[1] = scaled(audio[1], -1);  // out of the centre
    return audio;
}

/// The first channel's gain, from the input's whole length to the output's second half.
double gainDb(const Audio& output, const Audio& input) {
    return rmsDb(tail(output[0], output[0].size() / 2)) - rmsDb(input[0]);
}

std::string describe(const Format& format) {
    return (testing::Message() << format.sampleRate << " Hz, mask 0x" << std::hex << format.channelMask)
        .GetString();
}

void expectSoundWithEffectsOff(Chain& chain, EndpointId endpoint) {
    const Audio input = soundFor(chain, endpoint), output = chain.process(input);
    // Folding several channels down to two changes the level of the first, so headphones get 10 dB
    // of room for such inputs and every other case 1 dB.
    const bool mayFoldDown = endpoint == ENDPT_HEADPHONES && input.size() > 2;
    EXPECT_NEAR(gainDb(output, input), 0, mayFoldDown ? 10 : 1);
    // The gain looks at the first channel only; this covers the samples of all channels.
    EXPECT_TRUE(allFinite(interleave(output)));
}

void expectSound(Chain& chain, EndpointId endpoint) {
    const Audio input = soundFor(chain, endpoint), output = chain.process(input);
    // With effects on the level may move by up to 12 dB, about a factor of four in amplitude, so
    // this catches silence and runaway gain but not small errors.
    EXPECT_NEAR(gainDb(output, input), 0, 12);
    EXPECT_TRUE(allFinite(interleave(output)));
}

using ShippedChain = testing::TestWithParam<Shipped>;

TEST_P(ShippedChain, EveryRowLocksAndPassesSoundWithItsEffectsOffAndOn) {
    const Shipped& shipped = GetParam();
    const EffectsOn effectsOn;
    // Converters in a chain without a voice module follow the switches that other chains have listed.
    VoiceModuleKeyList::GetInstance().Add(kBeamFormingEnableKey);

    for (const DeviceTriple& device : shipped.devices) {
        ChainOptions options = optionsFor(shipped.kind, device);
        // Keeps the constructor from locking, so that the tests below can check the result of
        // lock() themselves.
        options.lock = false;
        for (const Format& format : formatsAt(device.endptId)) {
            SCOPED_TRACE(testing::Message() << "hardware " << device.hwId << ", endpoint " << device.endptId
                                            << ", " << describe(format));
            Chain off({}, format, {}, options);
            ASSERT_EQ(off.lock(), S_OK);
            // Confirms that the device led to the template of its own row. The comma after the
            // number keeps template 1 from being taken for 12.
            ASSERT_TRUE(off.logged("AudioArch:" + std::to_string(shipped.templateId) + ","));
            expectSoundWithEffectsOff(off, device.endptId);

            Chain on({}, format, effectsOn.at(device.endptId), options);
            // A chain that holds this module must refuse to lock at any rate but 48000 Hz, so
            // 44100 Hz expects E_FAIL and no audio is run. The module list can already be read
            // before the lock.
            const bool refuses = holds(on, EFXMOD_FIXED_SR_48K) && format.sampleRate != 48000;
            ASSERT_EQ(on.lock(), refuses ? E_FAIL : S_OK);
            if (!refuses)
                expectSound(on, device.endptId);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, ShippedChain, testing::ValuesIn(shippedChains()),
                         [](const auto& test) { return test.param.name; });

// Several of these chains' modules refuse some pairs and keep the formats of an earlier lock.
TEST(GenericChains, ConvertBetweenLayoutsAtTheFirstLockAndFromOneLockToTheNext) {
    constexpr std::pair<uint32_t, uint32_t> kMasks[] = {
        {kMaskMono, kMaskStereo},     {kMask7Point1, kMaskStereo},          {kMaskStereo, kMask5Point1Side},
        {kMaskStereo, kMaskMono},     {kMask5Point1Side, kMask5Point1Side}, {kMaskStereo, kMask5Point1},
        {kMask5Point1, kMask7Point1}, {kMask7Point1, kMask7Point1}};
    const EffectsOn effectsOn;
    for (const ContainerKind kind : {SFX, GFX, MFX}) {
        for (const Settings& settings : {Settings{}, effectsOn.at(ENDPT_SPEAKERS)}) {
            // One chain goes through all pairs in order, so each relock starts from the formats of
            // the pair before: 7.1 to stereo follows mono to stereo, for example. Reordering
            // kMasks changes which transitions are covered.
            Chain reused({}, stereo(kRate), settings, {.kind = kind});
            for (const auto& [from, to] : kMasks) {
                const FormatPair formats{layout(from, kRate), layout(to, kRate)};
                SCOPED_TRACE(testing::Message()
                             << "kind " << static_cast<int>(kind) << ", " << settings.size() << " settings, "
                             << describe(formats.input) << " to " << describe(formats.output));
                // The same pair at a first lock. If this passes and the relocked chain fails, the
                // cause lies in what an earlier lock left behind.
                Chain fresh({}, formats, settings, {.kind = kind});
                expectSound(fresh, ENDPT_SPEAKERS);
                reused.relock(formats);
                expectSound(reused, ENDPT_SPEAKERS);
            }
        }
    }
}

// The speeds of these chains are measured with the same settings.
TEST(GenericChains, WithEveryEffectOnEachModuleChangesTheSound) {
    // Modules listed here are skipped by the comparison below. A module that is new to one of the
    // four chains is checked unless it is added to this list.
    constexpr ModuleId kPlumbing[] = {EFXMOD_MONO2STEREO,
                                      EFXMOD_5D1_SIDE_TO_REAR,
                                      EFXMOD_5D1_REAR_TO_SIDE,
                                      EFXNODE_ORIM_BANDSPLIT,
                                      EFXNODE_ORIM_BANDCOMBINE,
                                      EFXMOD_ASRC_IN,
                                      EFXMOD_FIXED_SR_16K,
                                      EFXMOD_ASRC_OUT,
                                      EFXMOD_SILENCE_ON_FAILURE,
                                      EFXMOD_STFT,
                                      EFXMOD_ISTFT};
    const EffectsOn effectsOn;
    for (const auto& [kind, endpoint] : {std::pair{GFX, ENDPT_SPEAKERS},
                                         {MFX, ENDPT_SPEAKERS},
                                         {EFX, ENDPT_HEADPHONES},
                                         {SFX, ENDPT_MICROPHONE}}) {
        const Settings settings = effectsOn.at(endpoint);
        ChainOptions options = optionsFor(kind, {APOINFO_HW_OEM_GENERIC, endpoint, 0});
        Chain whole({}, stereo(kRate), settings, options);
        Audio input = soundFor(whole, endpoint);
        // An automatic mute needs a pause to act on, and the speech alone is short. Two seconds of
        // very quiet noise, 96000 samples, follow it in each channel.
        if (holds(whole, EFXNODE_VAD_AUTO_MUTE)) {
            const Signal pause = noise(2 * kRate, 0.001);
            for (Signal& channel : input)
                channel.insert(channel.end(), pause.begin(), pause.end());
        }
        const Signal output = whole.processAligned(input)[0];
        for (const ModuleId left : whole.modules()) {
            if (std::ranges::count(kPlumbing, left) > 0)
                continue;
            // The hook swaps a pass-through in for the module under test and returns null for the
            // others, which leaves their creation to the chain. If an id occurs twice in the
            // chain, both are replaced. The assignment overwrites the hook of the previous pass.
            options.createModule = [left](ModuleId id) {
                return id == left ? CreateEffectModule(EFXNODE_PASSTHRU, nullptr) : nullptr;
            };
            const Signal without = Chain({}, stereo(kRate), settings, options).processAligned(input)[0];
            // Any difference in a single sample is enough. Zero means that the module did nothing
            // to this input with these settings.
            EXPECT_GT(maxDifference(output, without), 0)
                << "module " << left << " in kind " << static_cast<int>(kind);
        }
    }
}

}  // namespace
}  // namespace qvapo::test
