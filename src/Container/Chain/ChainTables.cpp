// The selection tables. Control software is not told about the mode table, so every device in it has
// a row in another table too.

#include "Container/Chain/ChainTables.h"

#include <array>
#include <bit>

namespace qvapo {
namespace {

/// Sets of endpoints: a bit for each EndpointId.
constexpr uint32_t kSpeakers = 1u << ENDPT_SPEAKERS;
constexpr uint32_t kSpdif = 1u << ENDPT_SPDIF;
constexpr uint32_t kMicrophone = 1u << ENDPT_MICROPHONE;
constexpr uint32_t kHeadset = 1u << ENDPT_HEADSET;
constexpr uint32_t kAnalog = kSpeakers | 1u << ENDPT_HEADPHONES;
constexpr uint32_t kPlayback = kAnalog | kSpdif | 1u << ENDPT_DISPLAY;

/// The rows of one product that share a template.
struct RowGroup {
    APOINFO_HW_IDENTIFIER hwId;
    uint32_t endpoints;
    TemplateId templateId;
    uint32_t configId = 0;
};

constexpr RowGroup kUnknownDevice{APOINFO_HW_UNKNOWN, kSpeakers, kPassthruTemplateId};

constexpr RowGroup kStreamGroups[] = {
    kUnknownDevice,
    {APOINFO_HW_TEST, kPlayback, kSwapTemplate},
    {APOINFO_HW_TEST2, kPlayback, kTestMixTemplate},
    {APOINFO_HW_MODEL_3, kPlayback, kTavon1Template},
    {APOINFO_HW_MODEL_4, kPlayback, kTavon3Template},
    {APOINFO_HW_MODEL_5, kPlayback, kTavon1UpmixTemplate},
    {APOINFO_HW_USBGROUP, kPlayback | kHeadset, kGenericStreamTemplate},
    {APOINFO_HW_USBGROUP, kMicrophone, kDcRemovalTemplate},
    {APOINFO_HW_USBGROUP2, kAnalog | kHeadset, kKaraokeTemplate},
    {APOINFO_HW_USBGROUP2, kMicrophone, kHeadsetMicrophoneTemplate},
    {APOINFO_HW_MODEL_8, kPlayback, kExternalUpmixTemplate},
    {APOINFO_HW_MODEL_9, kPlayback, kSimpleMixTemplate},
    {APOINFO_HW_MODEL_10, kAnalog, kMonoToStereoTemplate},
    {APOINFO_HW_MODEL_11, kMicrophone, kPitchShiftTemplate},
    {APOINFO_HW_MODEL_12, kMicrophone, kDumpedCaptureTemplate},
    {APOINFO_HW_MODEL_13, kMicrophone, kRateConvertersTemplate},
    {APOINFO_HW_WEBCAM, kMicrophone, kVoiceEffectsTemplate},
    {APOINFO_HW_MODEL_29, kAnalog, kTavon3UpmixTemplate},
    {APOINFO_HW_MODEL_29, kAnalog, kUpmixAndMatrixTemplate, 1},
    {APOINFO_HW_RETAIL_WEBCAM, kMicrophone, kRetailWebcamTemplate},
    {APOINFO_HW_OEM_GENERIC, kPlayback, kGenericStreamTemplate},
    {APOINFO_HW_OEM_GENERIC, kMicrophone, kGenericCaptureTemplate},
};

constexpr RowGroup kGlobalGroups[] = {
    kUnknownDevice,
    {APOINFO_HW_TEST, kPlayback, kSwapTemplate},
    {APOINFO_HW_TEST2, kPlayback, kCoreTestMixTemplate},
    {APOINFO_HW_MODEL_3, kPlayback, kClassicBasicTemplate},
    {APOINFO_HW_MODEL_4, kPlayback, kClassicTemplate},
    {APOINFO_HW_MODEL_5, kPlayback, kDumpedPlaybackTemplate},
    {APOINFO_HW_USBGROUP, kPlayback | kHeadset, kClassicTemplate},
    {APOINFO_HW_MODEL_8, kSpdif, kDolbyDigitalLiveTemplate},
    {APOINFO_HW_MODEL_9, kSpdif, kDtsInteractiveTemplate},
    {APOINFO_HW_MODEL_10, kAnalog, kBandLimitTemplate},
    {APOINFO_HW_MODEL_11, kAnalog, kAudioPositionTemplate},
    {APOINFO_HW_MODEL_12, kAnalog, kListedPassthruTemplate},
    {APOINFO_HW_MODEL_13, kAnalog, kEmptyTemplate},
    {APOINFO_HW_MODEL_29, kAnalog, kClassicTemplate},
    {APOINFO_HW_MODEL_29, kAnalog, kClassicBoostGlobalTemplate, 1},
    {APOINFO_HW_OEM_GENERIC, kPlayback, kGenericGlobalTemplate},
};

constexpr RowGroup kModeGroups[] = {
    kUnknownDevice,
    {APOINFO_HW_TEST, kPlayback, kSwapTemplate},
    {APOINFO_HW_MODEL_3, kPlayback, kClassicBasicTemplate},
    {APOINFO_HW_MODEL_4, kPlayback, kClassicTemplate},
    {APOINFO_HW_MODEL_5, kPlayback, kDumpedPlaybackTemplate},
    {APOINFO_HW_USBGROUP, kPlayback | kHeadset, kClassicTemplate},
    {APOINFO_HW_MODEL_29, kAnalog, kClassicTemplate},
    {APOINFO_HW_MODEL_29, kAnalog, kClassicBoostModeTemplate, 1},
    {APOINFO_HW_OEM_GENERIC, kPlayback, kGenericPlaybackTemplate},
    // A stream sounds the same whether or not it is offloaded.
    {APOINFO_HW_MODEL_60, kPlayback, kOffloadEqTemplate},
    {APOINFO_HW_MODEL_61, kPlayback, kOffloadMusicTemplate},
    {APOINFO_HW_MODEL_62, kPlayback, kOffloadSurroundTemplate},
    {APOINFO_HW_MODEL_63, kPlayback, kOffloadGameTemplate},
    {APOINFO_HW_MODEL_64, kPlayback, kOffloadOstraTemplate},
    {APOINFO_HW_MODEL_65, kPlayback, kOffloadSmallSpeakersTemplate},
    {APOINFO_HW_MODEL_66, kPlayback, kOffloadKaraokeTemplate},
    {APOINFO_HW_MODEL_67, kPlayback, kOffloadCalibratedTemplate},
};

constexpr RowGroup kEndpointGroups[] = {
    kUnknownDevice,
    {APOINFO_HW_TEST, kPlayback, kSwapTemplate},
    {APOINFO_HW_USBGROUP2, kAnalog | kHeadset, kGenericEndpointTemplate},
    {APOINFO_HW_USBGROUP2, kMicrophone, kDcRemovalTemplate},
    {APOINFO_HW_MODEL_8, kSpdif, kDolbyDigitalLiveTemplate},
    {APOINFO_HW_MODEL_9, kSpdif, kDtsInteractiveTemplate},
    {APOINFO_HW_MODEL_11, kAnalog, kAudioPositionTemplate},
    {APOINFO_HW_MODEL_29, kAnalog, kGenericEndpointTemplate, 1},
    {APOINFO_HW_OEM_GENERIC, kPlayback, kGenericEndpointTemplate},
};

constexpr RowGroup kOffloadStreamGroups[] = {
    kUnknownDevice,
    {APOINFO_HW_MODEL_60, kPlayback, kUpmixAndMatrixTemplate},
    {APOINFO_HW_MODEL_61, kPlayback, kUpmixAndMatrixTemplate},
    {APOINFO_HW_MODEL_62, kPlayback, kUpmixAndMatrixTemplate},
    {APOINFO_HW_MODEL_63, kPlayback, kUpmixAndMatrixTemplate},
    {APOINFO_HW_MODEL_64, kPlayback, kUpmixAndMatrixTemplate},
    {APOINFO_HW_MODEL_65, kPlayback, kUpmixAndMatrixTemplate},
    {APOINFO_HW_MODEL_66, kPlayback, kUpmixAndMatrixTemplate},
    {APOINFO_HW_MODEL_67, kPlayback, kUpmixAndMatrixTemplate},
};

constexpr RowGroup kOffloadModeGroups[] = {
    kUnknownDevice,
    {APOINFO_HW_MODEL_60, kPlayback, kOffloadEqTemplate},
    {APOINFO_HW_MODEL_61, kPlayback, kOffloadMusicTemplate},
    {APOINFO_HW_MODEL_62, kPlayback, kOffloadSurroundTemplate},
    {APOINFO_HW_MODEL_63, kPlayback, kOffloadGameTemplate},
    {APOINFO_HW_MODEL_64, kPlayback, kOffloadOstraTemplate},
    {APOINFO_HW_MODEL_65, kPlayback, kOffloadSmallSpeakersTemplate},
    {APOINFO_HW_MODEL_66, kPlayback, kOffloadKaraokeTemplate},
    {APOINFO_HW_MODEL_67, kPlayback, kOffloadCalibratedTemplate},
};

consteval size_t countRows(std::span<const RowGroup> groups) {
    size_t count = 0;
    for (const RowGroup& group : groups)
        count += std::popcount(group.endpoints);
    return count;
}

/// The groups spelled out, one row an endpoint.
template <const auto& Groups>
constexpr auto kRows = [] {
    std::array<ChainTableRow, countRows(Groups)> rows{};
    auto row = rows.begin();
    for (const RowGroup& group : Groups)
        for (uint32_t left = group.endpoints; left != 0; left &= left - 1)
            *row++ = {{group.hwId, static_cast<EndpointId>(std::countr_zero(left)), group.configId},
                      group.templateId};
    return rows;
}();

}  // namespace

std::span<const ChainTableRow> chainTable(ContainerKind kind) {
    switch (kind) {
        case ContainerKind::LFX:
        case ContainerKind::SFX: return kRows<kStreamGroups>;
        case ContainerKind::GFX: return kRows<kGlobalGroups>;
        case ContainerKind::MFX: return kRows<kModeGroups>;
        case ContainerKind::EFX: return kRows<kEndpointGroups>;
        case ContainerKind::OSFX: return kRows<kOffloadStreamGroups>;
        case ContainerKind::OMFX: return kRows<kOffloadModeGroups>;
        default: return {};
    }
}

}  // namespace qvapo
