#pragma once

// The vocabulary that the containers, the chain tables, the factory and control software share.
// The type library publishes the same names and values.

#include <cstdint>

#include "Platform/Com/Guid.h"

namespace qvapo {

/// The audio engine's effect slots. The number appears in property ids.
enum class ContainerKind : uint32_t {
    LFX,     ///< local effects
    SFX,     ///< stream effects
    GFX,     ///< global effects
    MFX,     ///< mode effects
    EFX,     ///< endpoint effects
    OSFX,    ///< offload-stream effects
    OMFX,    ///< offload-mode effects
    AECMFX,  ///< named in logs and keys only: no class is of this kind
};

/// What a chain template lists and the factory turns into a module: an EFXNODE_ or an EFXMOD_ value.
using ModuleId = uint32_t;

/// The effects as control software names them.
enum AUDIO_ARCH_NODE : ModuleId {
    EFXNODE_PASSTHRU = 0,
    EFXNODE_SWAP = 1,
    EFXNODE_VANTRIX = 2,
    EFXNODE_TAVON1 = 3,
    EFXNODE_TAVON3 = 4,
    EFXNODE_REVERB = 5,
    EFXNODE_BASSMGT = 6,
    EFXNODE_BASSBOOST = 7,
    EFXNODE_EQ = 8,
    EFXNODE_ORIMSPKCAL = 9,
    EFXNODE_TESTMIX = 10,
    EFXNODE_DUNOR = 11,
    EFXNODE_PITCHSHIFT = 12,
    EFXNODE_ORIM_PASSTHRU = 13,
    EFXNODE_ORIM_TESTMIX = 14,
    EFXNODE_ORIM_MATRIXENCODER = 15,
    EFXNODE_ORIM_TAVON3D = 16,
    EFXNODE_ORIM_SPEAKEREQ = 17,
    EFXNODE_ORIM_VANTRIX = 18,
    EFXNODE_ORIM_GRAPHICEQ = 19,
    EFXNODE_ORIM_LIMITER = 20,
    EFXNODE_ORIM_BASSMGMT = 21,
    EFXNODE_ORIM_BANDSPLIT = 22,
    EFXNODE_ORIM_BANDCOMBINE = 23,
    EFXNODE_ORIM_CALIBRATOR = 24,
    EFXNODE_ORIM_SIMPLEMIX = 25,
    EFXNODE_ORIM_GAMEEQ = 26,
    EFXNODE_STEREO_SURROUND_FIXED = 27,
    EFXNODE_ORIM_NOISEREDUCTION = 28,
    EFXNODE_ORIM_MICBEAMPLUS = 29,
    EFXNODE_ORIM_PARAMETRICEQ = 30,
    EFXNODE_ORIM_DUNOR = 31,
    EFXNODE_ORIM_MICBEAM = 32,
    EFXNODE_ENCODER_DDLIVE = 33,
    EFXNODE_ENCODER_DTS = 34,
    EFXNODE_TAVON_DTSNeoPC = 35,
    EFXNODE_ORIM_OSTRA_TAVON3D = 36,
    EFXNODE_ORIM_OSTRA_GRAPHICEQ = 37,
    EFXNODE_ORIM_OSTRA_REVERB = 38,
    EFXNODE_ORIM_SPEAKER_CALIBRATOR = 39,
    EFXNODE_ORIM_AEC = 40,
    EFXNODE_AUDIO_POSITION = 41,
    EFXNODE_ORIM_NIMBAL3D_OSTRA_TAVON3D = 42,
    EFXNODE_ORIM_NIMBAL3D_VANTRIX = 43,
    EFXNODE_ORIM_NIMBAL3D_BASSMGMT = 44,
    EFXNODE_ORIM_NIMBAL3D_OSTRA_GRAPHICEQ = 45,
    EFXNODE_ORIM_NIMBAL3D_OSTRA_REVERB = 46,
    EFXNODE_ORIM_CHANNEL_GRAPHICEQ = 47,
    EFXNODE_ORIM_KEYCLICK_NS = 48,
    EFXNODE_ORIM_MIC_SIGNAL_CONDITION = 49,
    EFXNODE_ORIM_STEREO_ENHANCE = 50,
    EFXNODE_ORIM_FEEDBACK_SUPPRESSION = 51,
    EFXNODE_ORIM_TDNOISEREDUCTION = 52,
    EFXNODE_VAD_AUTO_MUTE = 53,
    EFXNODE_ORIM_VOCAL_SUPPRESSOR = 54,
    EFXNODE_ORIM_DUNOR_PB = 55,
    EFXNODE_VAD_AUTO_MUTE_STATUS = 56,
    EFXNODE_ORIM_TDNOISEREDUCTION_MS = 57,
    EFXNODE_TOLVA_AEC = 58,
    EFXNODE_TOLVA_CAPABLE = 59,
    EFXNODE_TOTAL = 60,
};

/// The modules that control software does not see. 60 and 67 are unassigned.
enum InternalModule : ModuleId {
    EFXMOD_GOSSETT_SMITH_SRC = 61,
    EFXMOD_STFT = 62,
    EFXMOD_ISTFT = 63,
    EFXMOD_MONO_TO_STEREO = 64,
    EFXMOD_TAVON1_UPMIX = 65,  ///< reported as EFXNODE_TAVON1
    EFXMOD_TAVON3_UPMIX = 66,  ///< reported as EFXNODE_TAVON3
    EFXMOD_LIMITER = 68,
    EFXMOD_BUFFERED_PITCHSHIFT = 69,
    EFXMOD_MONO2STEREO = 70,
    EFXMOD_INTERLEAVE = 71,
    EFXMOD_5D1_SIDE_TO_REAR = 72,
    EFXMOD_5D1_REAR_TO_SIDE = 73,
    EFXMOD_PRESET_GRAPHICEQ = 74,
    EFXMOD_DC_OFFSET_REMOVAL = 75,
    EFXMOD_ASRC_IN = 76,   ///< opens the section that runs on the echo reference's clock
    EFXMOD_ASRC_OUT = 77,  ///< closes it
    EFXMOD_FIXED_SR_16K = 78,
    EFXMOD_FIXED_SR_48K = 79,
    EFXMOD_SILENCE_ON_FAILURE = 80,
    EFXMOD_DATA_DUMP = 81,
    EFXMOD_AEC_REF = 82,
    EFXMOD_DATA_INJECT = 83,
};

/// The first and the last entry of a node list choose the start and the end module.
enum ChainEdge : ModuleId {
    EDGE_PASSTHRU = 0,  ///< the engine's interleaved samples as they are
    EDGE_PLANAR = 1,    ///< one buffer a channel inside the chain
};

/// The product that an endpoint belongs to.
// clang-format off
enum APOINFO_HW_IDENTIFIER : uint32_t {
    APOINFO_HW_UNKNOWN = 0, APOINFO_HW_TEST = 1, APOINFO_HW_TEST2 = 2,
    APOINFO_HW_MODEL_3 = 3, APOINFO_HW_MODEL_4 = 4, APOINFO_HW_MODEL_5 = 5,
    APOINFO_HW_USBGROUP = 6, APOINFO_HW_USBGROUP2 = 7, APOINFO_HW_MODEL_8 = 8,
    APOINFO_HW_MODEL_9 = 9, APOINFO_HW_MODEL_10 = 10, APOINFO_HW_MODEL_11 = 11,
    APOINFO_HW_MODEL_12 = 12, APOINFO_HW_MODEL_13 = 13, APOINFO_HW_WEBCAM = 14,
    APOINFO_HW_MODEL_15 = 15, APOINFO_HW_MODEL_16 = 16, APOINFO_HW_MODEL_17 = 17,
    APOINFO_HW_MODEL_18 = 18, APOINFO_HW_MODEL_19 = 19, APOINFO_HW_MODEL_20 = 20,
    APOINFO_HW_MODEL_21 = 21, APOINFO_HW_MODEL_22 = 22, APOINFO_HW_MODEL_23 = 23,
    APOINFO_HW_MODEL_24 = 24, APOINFO_HW_MODEL_25 = 25, APOINFO_HW_MODEL_26 = 26,
    APOINFO_HW_MODEL_27 = 27, APOINFO_HW_MODEL_28 = 28, APOINFO_HW_MODEL_29 = 29,
    APOINFO_HW_MODEL_30 = 30, APOINFO_HW_MODEL_31 = 31, APOINFO_HW_MODEL_32 = 32,
    APOINFO_HW_MODEL_33 = 33, APOINFO_HW_MODEL_34 = 34, APOINFO_HW_MODEL_35 = 35,
    APOINFO_HW_MODEL_36 = 36, APOINFO_HW_MODEL_37 = 37, APOINFO_HW_MODEL_38 = 38,
    APOINFO_HW_MODEL_39 = 39, APOINFO_HW_MODEL_40 = 40, APOINFO_HW_MODEL_41 = 41,
    APOINFO_HW_MODEL_42 = 42, APOINFO_HW_MODEL_43 = 43, APOINFO_HW_MODEL_44 = 44,
    APOINFO_HW_MODEL_45 = 45, APOINFO_HW_MODEL_46 = 46, APOINFO_HW_MODEL_47 = 47,
    APOINFO_HW_MODEL_48 = 48, APOINFO_HW_MODEL_49 = 49, APOINFO_HW_MODEL_50 = 50,
    APOINFO_HW_MODEL_51 = 51, APOINFO_HW_RETAIL_WEBCAM = 52, APOINFO_HW_OEM_GENERIC = 53,
    APOINFO_HW_MODEL_54 = 54, APOINFO_HW_MODEL_55 = 55, APOINFO_HW_MODEL_56 = 56,
    APOINFO_HW_MODEL_57 = 57, APOINFO_HW_MODEL_58 = 58, APOINFO_HW_MODEL_59 = 59,
    APOINFO_HW_MODEL_60 = 60, APOINFO_HW_MODEL_61 = 61, APOINFO_HW_MODEL_62 = 62,
    APOINFO_HW_MODEL_63 = 63, APOINFO_HW_MODEL_64 = 64, APOINFO_HW_MODEL_65 = 65,
    APOINFO_HW_MODEL_66 = 66, APOINFO_HW_MODEL_67 = 67, APOINFO_HW_MODEL_68 = 68,
    APOINFO_HW_MODEL_69 = 69, APOINFO_HW_MODEL_70 = 70, APOINFO_HW_MODEL_71 = 71,
    APOINFO_HW_MODEL_72 = 72, APOINFO_HW_MODEL_73 = 73, APOINFO_HW_MODEL_74 = 74,
    APOINFO_HW_MODEL_75 = 75, APOINFO_HW_MODEL_76 = 76, APOINFO_HW_MODEL_77 = 77,
    APOINFO_HW_MODEL_78 = 78, APOINFO_HW_MODEL_79 = 79, APOINFO_HW_MODEL_80 = 80,
    APOINFO_HW_MODEL_81 = 81, APOINFO_HW_MODEL_82 = 82, APOINFO_HW_MODEL_83 = 83,
    APOINFO_HW_MODEL_84 = 84, APOINFO_HW_MODEL_85 = 85, APOINFO_HW_MODEL_86 = 86,
    APOINFO_HW_MODEL_87 = 87, APOINFO_HW_MODEL_88 = 88, APOINFO_HW_MODEL_89 = 89,
    APOINFO_HW_MODEL_90 = 90, APOINFO_HW_MODEL_91 = 91, APOINFO_HW_MODEL_92 = 92,
    APOINFO_HW_MODEL_93 = 93, APOINFO_HW_MODEL_94 = 94, APOINFO_HW_MODEL_95 = 95,
    APOINFO_HW_MODEL_96 = 96, APOINFO_HW_MODEL_97 = 97, APOINFO_HW_MODEL_98 = 98,
    APOINFO_HW_MODEL_99 = 99, APOINFO_HW_MODEL_100 = 100, APOINFO_HW_MODEL_101 = 101,
    APOINFO_HW_MODEL_102 = 102, APOINFO_HW_MODEL_103 = 103, APOINFO_HW_MODEL_104 = 104,
    APOINFO_HW_MODEL_105 = 105, APOINFO_HW_MODEL_106 = 106, APOINFO_HW_MODEL_107 = 107,
    APOINFO_HW_MODEL_108 = 108, APOINFO_HW_MODEL_109 = 109, APOINFO_HW_MODEL_110 = 110,
    APOINFO_HW_MODEL_111 = 111, APOINFO_HW_MODEL_112 = 112, APOINFO_HW_MODEL_113 = 113,
    APOINFO_HW_MODEL_114 = 114, APOINFO_HW_MODEL_115 = 115, APOINFO_HW_MODEL_116 = 116,
    APOINFO_HW_MODEL_117 = 117, APOINFO_HW_MODEL_118 = 118, APOINFO_HW_MODEL_119 = 119,
    APOINFO_HW_MODEL_120 = 120, APOINFO_HW_MODEL_121 = 121, APOINFO_HW_MODEL_122 = 122,
    APOINFO_HW_MODEL_123 = 123, APOINFO_HW_MODEL_124 = 124,
    APOINFO_APOINFO_HW_TOTAL = 125,
};
// clang-format on

/// The kind of connector or transducer of an endpoint.
enum EndpointId : uint32_t {
    ENDPT_UNKNOWN = 0,
    ENDPT_SPEAKERS = 1,
    ENDPT_HEADPHONES = 2,
    ENDPT_SPDIF = 3,
    ENDPT_MICROPHONE = 4,  ///< also the capture side of a headset
    ENDPT_DISPLAY = 5,
    ENDPT_HEADSET = 6,  ///< the render side
    ENDPT_DIGITAL_PASSTHROUGH = 7,
};

/// What selects a container's chain, together with its kind.
struct DeviceTriple {
    APOINFO_HW_IDENTIFIER hwId = APOINFO_HW_UNKNOWN;
    EndpointId endptId = ENDPT_UNKNOWN;
    uint32_t configId = 0;  ///< a variant that the driver package sets

    bool operator==(const DeviceTriple&) const = default;
};

enum HWTYPE : uint32_t { HWTYPE_PCI, HWTYPE_USB, HWTYPE_HDA, HWTYPE_WEBCAM, HWTYPE_USB_ISST };

union _uniPRODUCT_INFO {
    struct {
        UINT VendorID, DeviceID, SubsystemID, Ctlr_Dev, LinkType, DevType;
    } ISSTProductInfo;  // first, so that {} clears the whole union
    struct {
        UINT VendorID, DeviceID, SubsystemID;
    } PCIProductInfo;
    struct {
        UINT VendorID, ProductID;
    } USBProductInfo;
    struct {
        UINT VendorID, DeviceID, SubsystemID, Func;
    } HDAProductInfo;
    struct {
        UINT WebcamID;
    } WebcamProductInfo;
};

/// A piece of hardware, as control software describes it and as a device path spells it.
struct __tagAPOHW_INFO {
    HWTYPE HardwareType;
    _uniPRODUCT_INFO ProInfo;
};

/// One question of control software: the caller fills in the node, the answer is 1 or 0.
struct __tagQUERY_EFFECT_STRUCT {
    AUDIO_ARCH_NODE EffectNodeType;
    INT IsSupported;
};

using HardwareInfo = __tagAPOHW_INFO;
using EffectQuery = __tagQUERY_EFFECT_STRUCT;
static_assert(sizeof(HardwareInfo) == 28 && sizeof(EffectQuery) == 8);

inline constexpr CLSID CLSID_QVAPOGFX = makeGuid("{0450CE88-75C6-4EB5-A845-513517C18E9C}");
inline constexpr CLSID CLSID_QVAPOLFX = makeGuid("{25628FA6-55B8-4047-B322-0E7BBFC704EA}");
inline constexpr CLSID CLSID_QVAPOSFX = makeGuid("{48C93112-A3AF-4C0B-AA1E-957A776D1B69}");
inline constexpr CLSID CLSID_QVAPOMFX = makeGuid("{CEC88B18-EF3F-4DEE-9272-F1C424189770}");
inline constexpr CLSID CLSID_QVAPOEFX = makeGuid("{5B8453C0-01F8-432B-A9CF-5A7563C1C174}");
inline constexpr CLSID CLSID_QVAPOOSFX = makeGuid("{E7B04782-59CD-4912-BA76-F02F46496406}");
inline constexpr CLSID CLSID_QVAPOOMFX = makeGuid("{98DC1BA5-985E-49B4-846E-23E187E009EA}");
inline constexpr CLSID CLSID_EffectNodeInfo = makeGuid("{1610731E-EE88-41E8-ACEE-0363491EAA68}");
inline constexpr CLSID CLSID_EffectNodeInfoAEC = makeGuid("{4A375140-4B04-4DB9-93EE-7174C6786D65}");

// Each kind of container answers one marker interface.
struct IQVAPOGFX : IUnknown {
    static constexpr IID kIid = makeGuid("{700B86E1-BC5F-47CD-A055-47F1639FA8BF}");
};
struct IQVAPOLFX : IUnknown {
    static constexpr IID kIid = makeGuid("{5A705A48-DDA9-4316-A4A9-211AE9BDE51F}");
};
struct IQVAPOSFX : IUnknown {
    static constexpr IID kIid = makeGuid("{AEE02DC4-C477-4AED-8BC4-B57F9925E3AD}");
};
struct IQVAPOMFX : IUnknown {
    static constexpr IID kIid = makeGuid("{E253C036-89B2-46CC-BFB0-FF5989132351}");
};
struct IQVAPOEFX : IUnknown {
    static constexpr IID kIid = makeGuid("{FA84FF81-00DA-490E-9A4C-805D80358D24}");
};
struct IQVAPOOSFX : IUnknown {
    static constexpr IID kIid = makeGuid("{31ED2CDA-4E67-4249-87E5-C73341FDC61A}");
};
struct IQVAPOOMFX : IUnknown {
    static constexpr IID kIid = makeGuid("{493BC494-0749-4593-8EB4-DFA843FC1270}");
};

/// The contexts under which a device's two effect property stores are opened.
inline constexpr GUID QVAPO_FX_CONTEXT = makeGuid("{852311BC-1AFB-454E-92CA-C35252CACAAF}");
inline constexpr GUID QVAPO_FX_CONTEXT2 = makeGuid("{3F5F306B-A033-4F19-843D-1C44A736FF4D}");

}  // namespace qvapo
