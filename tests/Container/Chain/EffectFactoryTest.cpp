/*
 * Checks which class the effect factory makes for each module id, and that ids without a class let
 * audio through unchanged. The expected classes are listed against literal numbers, so renumbering
 * an id or giving it another class shows up as a failure. kPassingThrough feeds both tests: the
 * first merges it into the table of classes and compares dynamic types, the second runs each of
 * its ids as a chain of one module. An id added to the factory therefore needs an entry in the
 * table or in that list.
 */
#include "Container/Chain/EffectFactory.h"

#include <gtest/gtest.h>

#include <map>
#include <typeindex>

#include "Effects/EqDynamics/BandEfxMods.h"
#include "Effects/EqDynamics/CalibratorEfxMod.h"
#include "Effects/EqDynamics/ChannelGraphicEQEfxMod.h"
#include "Effects/EqDynamics/DunorEfxMod.h"
#include "Effects/EqDynamics/GraphicEQEfxMod.h"
#include "Effects/EqDynamics/LimiterEfxMod.h"
#include "Effects/EqDynamics/MultiBandEQEfxMod.h"
#include "Effects/EqDynamics/OrimDunorEfxMod.h"
#include "Effects/EqDynamics/OrimLimiterEfxMod.h"
#include "Effects/EqDynamics/OrimVantrixEfxMod.h"
#include "Effects/EqDynamics/ParametricEQEfxMod.h"
#include "Effects/EqDynamics/SpeakerEQEfxMod.h"
#include "Effects/EqDynamics/VantrixEfxMod.h"
#include "Effects/Spatial/AudioPositionEfxMod.h"
#include "Effects/Spatial/BassManagementEfxMod.h"
#include "Effects/Spatial/BassMgmtEfxMod.h"
#include "Effects/Spatial/DTSNeoPCEfxMod.h"
#include "Effects/Spatial/MatrixEncoderEfxMod.h"
#include "Effects/Spatial/MonoEfxMods.h"
#include "Effects/Spatial/Remap5D1EfxMods.h"
#include "Effects/Spatial/SpeakerFillEfxMods.h"
#include "Effects/Spatial/StereoEnhanceEfxMod.h"
#include "Effects/Spatial/Tavon3DEfxMod.h"
#include "Effects/Spatial/TavonEfxMod.h"
#include "Effects/Utility/BufferingMod.h"
#include "Effects/Utility/DataDumpEfxMod.h"
#include "Effects/Utility/DataInjectEfxMod.h"
#include "Effects/Utility/EncoderEfxMod.h"
#include "Effects/Utility/FixedSrEfxMod.h"
#include "Effects/Utility/GossettSmithSRCEfxMod.h"
#include "Effects/Utility/InterleaveEfxMod.h"
#include "Effects/Utility/PassthruEfxMod.h"
#include "Effects/Utility/SilenceOnFailureEfxMod.h"
#include "Effects/Utility/SimpleMixEfxMod.h"
#include "Effects/Utility/SwapEfxMod.h"
#include "Effects/Utility/TestmixEfxMod.h"
#include "Effects/VoiceCapture/Aec/AECEfxMod.h"
#include "Effects/VoiceCapture/Aec/AECRefEfxMod.h"
#include "Effects/VoiceCapture/AsrcEfxMod.h"
#include "Effects/VoiceCapture/DcOffsetRemovalEfxMod.h"
#include "Effects/VoiceCapture/KeyClickEfxMod.h"
#include "Effects/VoiceCapture/MicBeamEfxMods.h"
#include "Effects/VoiceCapture/MicSigConditionEfxMod.h"
#include "Effects/VoiceCapture/NoiseReductionEfxMods.h"
#include "Effects/VoiceCapture/StftEfxMods.h"
#include "Effects/VoiceCapture/VadAutoMuteEfxMod.h"
#include "Effects/VoiceEffects/ReverbEfxMod.h"
#include "Effects/VoiceEffects/VocalSuppressorEfxMod.h"
#include "Effects/VoiceEffects/VoiceFXEfxMod.h"
#include "Support/Chain/Chain.h"

namespace qvapo::test {
namespace {

/// The two pass-through nodes, the ids without a class, and the first id beyond the last.
constexpr ModuleId kPassingThrough[] = {0, 13, 9, 42, 43, 44, 45, 46, 51, 59, 60, 67, 84};

/// The class that each id makes, by number, as control software and the chain templates know them. Where
/// one class serves several ids, the ids differ only in how it is set up after it is made.
std::map<ModuleId, std::type_index> classesById() {
    // Because the keys are numbers and not the id constants, a changed constant cannot shift both
    // sides of the comparison at once. The gaps, such as 9, 13 and 42 to 46, are the ids that
    // kPassingThrough fills in below. A map drops a second entry for the same id without notice;
    // the size check in the test is what reports it.
    std::map<ModuleId, std::type_index> classes{
        {1, typeid(CSwapEfxMod)},
        {2, typeid(CVantrixEfxMod)},
        {3, typeid(CTavonEfxMod)},
        {4, typeid(CTavonEfxMod)},
        {5, typeid(CReverbEfxMod)},
        {6, typeid(CBassManagementEfxMod)},
        {7, typeid(CBassManagementEfxMod)},
        {8, typeid(CMultiBandEQEfxMod)},
        {10, typeid(CTestmixEfxMod)},
        {11, typeid(CDunorEfxMod)},
        {12, typeid(CVoiceFXEfxMod)},
        {14, typeid(CTestmixEfxMod)},
        {15, typeid(CMatrixEncoderEfxMod)},
        {16, typeid(CTavon3DEfxMod)},
        {17, typeid(CSpeakerEQEfxMod)},
        {18, typeid(COrimVantrixEfxMod)},
        {19, typeid(CGraphicEQEfxMod)},
        {20, typeid(COrimLimiterEfxMod)},
        {21, typeid(CBassMgmtEfxMod)},
        {22, typeid(CBandSplitEfxMod)},
        {23, typeid(CBandCombineEfxMod)},
        {24, typeid(CCalibratorEfxMod)},
        {25, typeid(CSimpleMixEfxMod)},
        {26, typeid(CGraphicEQEfxMod)},
        {27, typeid(CStereoSurround3EfxMod)},
        {28, typeid(CNoiseReductionEfxMod)},
        {29, typeid(CMicBeamPlusEfxMod)},
        {30, typeid(CParametricEQEfxMod)},
        {31, typeid(COrimDunorEfxMod)},
        {32, typeid(CMicBeamEfxMod)},
        {33, typeid(CEncoderEfxMod)},
        {34, typeid(CEncoderEfxMod)},
        {35, typeid(CDTSNeoPCEfxMod)},
        {36, typeid(CTavon3DEfxMod)},
        {37, typeid(CGraphicEQEfxMod)},
        {38, typeid(CReverbEfxMod)},
        {39, typeid(CCalibratorEfxMod)},
        {40, typeid(CAECEfxMod)},
        {41, typeid(CAudioPositionEfxMod)},
        {47, typeid(CChannelGraphicEQEfxMod)},
        {48, typeid(CKeyClickNSEfxMod)},
        {49, typeid(CMicSigConditionEfxMod)},
        {50, typeid(CStereoEnhanceEfxMod)},
        {52, typeid(CTDNoiseReductionEfxMod)},
        {53, typeid(CVADAutoMuteEfxMod)},
        {54, typeid(CVocalSuppressorEfxMod)},
        {55, typeid(COrimDunorEfxMod)},
        {56, typeid(CVADAutoMuteEfxMod)},
        {57, typeid(CTDNoiseReductionEfxMod)},
        {58, typeid(CAECEfxMod)},
        {61, typeid(CGossettSmithSRCEfxMod)},
        {62, typeid(CSTFTEfxMod)},
        {63, typeid(CISTFTEfxMod)},
        {64, typeid(CMonoToStereoEfxMod)},
        {65, typeid(CTavonEfxMod)},
        {66, typeid(CTavonEfxMod)},
        {68, typeid(CLimiterEfxMod)},
        {69, typeid(CBufferingMod)},  // around a pitch shifter
        {70, typeid(CMono2StereoEfxMod)},
        {71, typeid(CInterleaveEfxMod)},
        {72, typeid(C5D1SideTo5D1RearEfxMod)},
        {73, typeid(C5D1RearTo5D1SideEfxMod)},
        {74, typeid(CGraphicEQEfxMod)},
        {75, typeid(CDCOffsetRemovalEfxMod)},
        {76, typeid(CAsrcEfxMod)},
        {77, typeid(CAsrcEfxMod)},
        {78, typeid(CFixedSrEfxMod)},
        {79, typeid(CFixedSrEfxMod)},
        {80, typeid(CSilenceOnFailureEfxMod)},
        {81, typeid(CDataDumpEfxMod)},
        {82, typeid(CAECRefEfxMod)},
        {83, typeid(DataInjectEfxMod)},
    };
    // emplace leaves an existing entry alone, so an id that stood in both lists would keep its
    // class from the table and leave the map one entry short. Indexing with [] is no alternative,
    // as type_index has no default constructor.
    for (const ModuleId id : kPassingThrough)
        classes.emplace(id, typeid(CPassthruEfxMod));
    return classes;
}

TEST(EffectFactory, MakesTheClassOfEachIdAndAPassThroughForThoseWithoutOne) {
    const auto classes = classesById();
    // Catches gaps and duplicates. The table ends at 83, so the ids 0 to 84 make 85 entries, which
    // is 83 + 2: one more for id 0 and one for the id past the end. A class added after the last
    // id would be caught by entry 84, which would no longer make a pass-through.
    ASSERT_EQ(classes.size(), size_t{EFXMOD_DATA_INJECT} + 2);
    for (const auto& [id, expected] : classes) {
        const ComPtr<IAPOEfxMod> created = CreateEffectModule(id, nullptr);
        // A null pointer has to end the test here, since the next line dereferences it. A wrong
        // class below only marks a failure, so one run lists every mismatch.
        ASSERT_TRUE(created) << id;
        // typeid yields the dynamic class only when applied to an object of a polymorphic type,
        // not to the smart pointer that holds it. Binding a reference first also keeps the call of
        // operator* out of the typeid operand.
        const IAPOEfxMod& module = *created;
        EXPECT_EQ(std::type_index(typeid(module)), expected) << id << " made a " << typeid(module).name();
        // Has to come while the ComPtr still holds the module; the reference goes away at the end
        // of this pass.
        created->Uninitialize();
    }
}

TEST(EffectFactory, IdsWithoutAClassPassAudioThrough) {
    const Audio input = noiseAudio(2, 960);
    // The comparison has no tolerance, so a gain, a delay or a rounding step would fail it. At
    // 48000 Hz the 960 frames are 20 ms of noise.
    for (const ModuleId id : kPassingThrough)
        EXPECT_EQ(Chain({id}, stereo(48000)).process(input), input) << id;
}

}  // namespace
}  // namespace qvapo::test
