/*
 * Drives a small test module through the frame that CCoreEfxMod gives it, then checks the format
 * rules, the property readers and the property store around it. A value written to the store waits
 * in the module until ApplyPendingChanges hands it to apply(), and the processed audio shows which
 * value the engine holds. The fixture initialises the module, gives it a source and then locks it
 * before audio can run. The last tests use the store alone, with sinks that record or count their
 * calls.
 */
#include <gmock/gmock.h>

#include "Module/CoreEfxMod.h"
#include "Module/DummyEfxMod.h"
#include "Module/VirtualPropertyManager.h"
#include "Support/NullPointers.h"

namespace qvapo::test {
namespace {

using testing::ElementsAre;

constexpr KeyFamily kKeys{"{0A0B0C0D-1111-2222-3333-44445555aabb}"};
constexpr auto kEnable = kKeys.at<bool>(0);
constexpr auto kOffset = kKeys.at<float>(1);
constexpr EfxFormat kStereo{48000, 2, kMaskStereo};

/// Adds an offset to the left channel's first sample of each block.
class COffsetEfxMod final : public CCoreEfxMod {
public:
    explicit COffsetEfxMod(Formats formats = Formats::PlanarFloat)
        : CCoreEfxMod({.blockSize = 2, .formats = formats, .effect = kEffectEqualizer}) {
        bindEnable(kEnable);
        bindSpeakerMode();
        bind(offset_);
    }

    void forgetOffset() { offset_.setPending(0); }

    bool outOfMemory = false;
    std::vector<uint32_t> configuredLayouts;

private:
    HRESULT reserve() override { return outOfMemory ? throw std::bad_alloc() : S_OK; }
    void configure() override {
        configuredLayouts.push_back(baseRateConfig().outLayout);
        // No test expects -1 in the output, so it would show up if apply() did not run after a
        // configure or found offset_ unchanged.
        engineOffset_ = -1;
    }
    void apply() override {
        if (offset_.changed())
            engineOffset_ = offset_.live();
    }
    // Touches one sample per block of two frames, so four frames with offset 1 come out as 1, 0,
    // 1, 0.
    void processBlock(const band_table& io) override { io.out[0][0] += engineOffset_; }

    Setting<float> offset_{kOffset, 1.0f, [](float value) { return value < 100; }};
    float engineOffset_ = 0;
};

class ModuleFrame : public testing::Test {
protected:
    void TearDown() override { module->Uninitialize(); }

    HRESULT lock() {
        module->SetFormats(kStereo, kStereo);
        module->SetFrameCount(4);
        return module->SetState(ModuleState::Prepare);
    }

    void start() {
        ASSERT_EQ(module->Initialize(properties.get()), S_OK);
        // The ComPtr made here ends with the statement, so from then on only a reference of the
        // module's own keeps the source alive.
        module->SetSourceModule(makeCom<CDummyEfxMod>().get());
        ASSERT_EQ(lock(), S_OK);
    }

    void set(const PROPERTYKEY& key, const PropVariant& value) { properties->setProperty(key, value); }

    // kStereo is planar, so the first four samples are the left channel, one per frame. A new
    // buffer is used for each pass.
    std::vector<float> leftChannel() {
        WorkBuffer work(kStereo, {.frames = 4});
        EXPECT_EQ(module->Process(4, work.descriptor()), S_OK);
        return {work.samples().begin(), work.samples().begin() + 4};
    }

    ComPtr<VirtualPropertyManager> properties = makeCom<VirtualPropertyManager>();
    ComPtr<COffsetEfxMod> module = makeCom<COffsetEfxMod>();
};

TEST_F(ModuleFrame, AChangeWaitsForApplyPendingChanges) {
    set(kEnable, true);
    start();
    EXPECT_THAT(leftChannel(), ElementsAre(1, 0, 1, 0));

    set(kOffset, 5.0f);
    EXPECT_THAT(leftChannel(), ElementsAre(1, 0, 1, 0));
    module->ApplyPendingChanges();
    EXPECT_THAT(leftChannel(), ElementsAre(5, 0, 5, 0));

    set(kOffset, 7);       // another type
    set(kOffset, 100.0f);  // refused by the setting's check
    module->ApplyPendingChanges();
    EXPECT_THAT(leftChannel(), ElementsAre(5, 0, 5, 0));

    // If the relock configures, the engine value drops to -1, and 5 can return only through
    // apply() with offset_ reported as changed, although its value is the same.
    module->SetState(ModuleState::Released);
    ASSERT_EQ(lock(), S_OK);
    EXPECT_THAT(leftChannel(), ElementsAre(5, 0, 5, 0)) << "a relock hands every value to the engine again";
}

TEST_F(ModuleFrame, ReportsItsEffectAsSoonAsItIsSwitched) {
    start();
    std::vector<GUID> ids;
    EXPECT_FALSE(module->ReportAudioEffect(ids));
    EXPECT_TRUE(ids.empty());

    for (const bool on : {true, false, true}) {
        const PropVariant value(on);
        // Starts as the opposite of the expected answer, so the check passes only if
        // OnPropertyChanged writes it.
        BOOL switching = !on;
        module->OnPropertyChanged(kEnable, &value, &switching);
        EXPECT_EQ(switching, on);
    }
    EXPECT_TRUE(module->ReportAudioEffect(ids));
    EXPECT_THAT(ids, ElementsAre(kEffectEqualizer));
    // The effect is reported as on without ApplyPendingChanges, while the audio still runs with
    // the old state and gets no offset.
    EXPECT_THAT(leftChannel(), ElementsAre(0, 0, 0, 0));
}

TEST_F(ModuleFrame, ASpeakerModeReconfiguresAndHeadphonesReload) {
    set(kEnable, true);
    set(kOffset, 5.0f);
    start();
    // Puts 0 in the module while the store keeps 5, so the output tells whether a mode change read
    // the store again: 0 for mode 1, 5 for mode 2.
    module->forgetOffset();
    for (auto [mode, offset] : {std::pair{1u, 0}, {1u, 0}, {2u, 5}}) {
        set(QVPKEY_ORIM_Speaker_Mode, mode);
        module->ApplyPendingChanges();
        EXPECT_EQ(leftChannel()[0], offset) << "mode " << mode;
    }
    // One lock and three mode writes leave three entries, so not each of the four steps
    // configures.
    EXPECT_THAT(module->configuredLayouts, ElementsAre(1, 1, 0));
}

TEST_F(ModuleFrame, HearsNothingAfterUninitialize) {
    start();
    module->Uninitialize();
    set(kEnable, true);
    EXPECT_FALSE(module->IsEnabled());
}

TEST_F(ModuleFrame, Failures) {
    EXPECT_EQ(module->Initialize(nullptr), E_FAIL);
    EXPECT_EQ(makeCom<CDummyEfxMod>()->Initialize(nullptr), S_OK) << "no keys, so no need of a manager";
    // The block size is 2, and 3 frames would leave half a block.
    EXPECT_EQ(module->SetFrameCount(3), E_FAIL);

    EfxBuffer buffer;
    EXPECT_EQ(module->Process(2, buffer), E_FAIL) << "no upstream module";

    module->outOfMemory = true;
    EXPECT_EQ(lock(), E_OUTOFMEMORY);
    // A state outside the enum is answered with S_OK, yet the module stays Released, as the failed
    // lock left it.
    EXPECT_EQ(module->SetState(static_cast<ModuleState>(7)), S_OK);
    EXPECT_EQ(module->GetState(), ModuleState::Released);

    // A mask of 0 is accepted beside the stereo mask. The loop below varies rate, channel count,
    // mask and interleaving, and one such difference is enough for a refusal.
    EXPECT_EQ(module->SetFormats(kStereo, {48000, 2, 0}), S_OK);
    for (const EfxFormat& out :
         {EfxFormat{44100, 2, 0x3}, {48000, 1, 0}, {48000, 2, 0x30}, {48000, 2, 0x3, true}})
        EXPECT_EQ(module->SetFormats(kStereo, out), E_FAIL);
}

TEST(FormatRules, AnswerEachKindOfProposal) {
    struct Case {
        Formats rule;
        EfxFormat proposed;
        HRESULT result;
        // Formats in the list after the call; E_FAIL with one entry is a refusal that carries a
        // suggestion.
        size_t entries;
    };
    constexpr EfxFormat kInterleaved{48000, 2, 0x3, true}, kAc3{48000, 2, 0x3, true, 16, true},
        kFive{48000, 5, 0};
    const Case cases[] = {
        {Formats::Any, kAc3, S_OK, 2},
        {Formats::Any, kFive, E_FAIL, 0},
        {Formats::Interleaved, kStereo, E_FAIL, 0},
        {Formats::PlanarFloat, kStereo, S_OK, 2},
        {Formats::PlanarFloat, kInterleaved, E_FAIL, 0},
        {Formats::PlanarFloatOrSuggest, kInterleaved, E_FAIL, 1},
        {Formats::Proposed, kFive, S_OK, 1},
        {Formats::ProposedOrSuggest, kInterleaved, E_FAIL, 1},
        {Formats::ProposedOrSuggest, kAc3, E_FAIL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        FormatList list;
        EXPECT_EQ(makeCom<COffsetEfxMod>(c.rule)->GetSupportedOutputFormats(c.proposed, list), c.result);
        ASSERT_EQ(list.formats.size(), c.entries);
        EXPECT_TRUE(c.entries != 1 || list.formats[0].isPlanarFloat());
    }
}

TEST(PropertyValues, AReaderSucceedsOnAnyTypeButStoresOnlyItsOwn) {
    const auto properties = makeCom<VirtualPropertyManager>();
    uint32_t number = 7;
    EXPECT_FALSE(GetPropertyValueUInt(*properties, kEnable, number));
    properties->setProperty(kEnable, PropVariant(true));
    // True says only that the key has a value. A bool does not fit the uint32_t reader, so number
    // keeps its 7.
    EXPECT_TRUE(GetPropertyValueUInt(*properties, kEnable, number));
    EXPECT_EQ(number, 7u);

    properties->setProperty(kEnable, PropVariant(L"text"));
    std::wstring text;
    EXPECT_TRUE(GetPropertyValueString(*properties, kEnable, text));
    EXPECT_EQ(text, L"text");

    // The changed key has to equal the wanted key before the value is stored.
    EXPECT_FALSE(MatchPropertyUInt(kEnable, PropVariant(1u), kOffset, number));
    EXPECT_TRUE(MatchPropertyUInt(kOffset, PropVariant(1u), kOffset, number));
    EXPECT_EQ(number, 1u);
}

TEST(PropertyValues, KeysHaveATextForm) {
    EXPECT_EQ(SparsePropStore::KeyToString(kOffset), "{{0A0B0C0D-1111-2222-3333-44445555AABB}, 1}");
    GUID guid;
    for (const char* bad :
         {"", "0A0B0C0D-1111-2222-3333-44445555AABB}", "{0A0B0C0D-1111-2222-3333-44445555AABG}",
          "{0A0B0C0D-1111-2222-3333-44445555AABB"})
        EXPECT_EQ(ParseGuidString(bad, &guid), E_FAIL) << bad;
}

TEST(VirtualPropertyManager, NotifiesEachSinkOnceInOrder) {
    struct Sink final : ComObject<IAPOEfxModNotifySink> {
        Sink(std::string& calls, char name) : calls_(calls), name_(name) {}
        HRESULT OnPropertyChanged(PROPERTYKEY, const PROPVARIANT*, BOOL*) override {
            calls_ += name_;
            return S_OK;
        }
        std::string& calls_;
        char name_;
    };
    std::string calls;
    const auto a = makeCom<Sink>(calls, 'a'), b = makeCom<Sink>(calls, 'b');
    const auto properties = makeCom<VirtualPropertyManager>();
    for (Sink* sink : {b.get(), a.get(), b.get()})
        properties->registerKeyForSink(kEnable, sink);

    properties->notifyChanged(kEnable);  // has no value yet
    properties->setProperty(kOffset, PropVariant(1.0f));
    properties->setProperty(kEnable, PropVariant(true));
    properties->unregisterKeyForSink(kEnable, b.get());
    properties->setProperty(kEnable, PropVariant(false));
    // The first write to kEnable adds "ba", as the second registration of b does not count. One
    // unregister removes b entirely, so the next write adds "a". The notice without a value and
    // the write to kOffset add nothing.
    EXPECT_EQ(calls, "baa");
}

TEST(VirtualPropertyManager, RefusesNullPointersAndStillNotifiesItsSinks) {
    struct Sink final : ComObject<IAPOEfxModNotifySink> {
        HRESULT OnPropertyChanged(PROPERTYKEY, const PROPVARIANT*, BOOL*) override {
            ++calls;
            return S_OK;
        }
        int calls = 0;
    };
    const auto sink = makeCom<Sink>();
    const auto properties = makeCom<VirtualPropertyManager>();
    // Gives the key a value first: a key without one notifies nobody, which would hide a sink kept
    // by mistake.
    properties->setProperty(kEnable, PropVariant(true));
    expectRefusesNullPointers(*properties, kEnable, sink.get());

    ASSERT_EQ(properties->RegisterForNotification(1, &kEnable, sink.get()), S_OK);
    properties->setProperty(kEnable, PropVariant(false));  // would call a null sink, had one been kept
    EXPECT_EQ(sink->calls, 1);
}

}  // namespace
}  // namespace qvapo::test
