// The checks are only worth something if they can fail: each meets the fault that it is there to find.

#include <algorithm>
#include <array>

#include "Conformance/Checks.h"
#include "Module/CoreEfxMod.h"

namespace qvapo::test {
namespace {

constexpr KeyFamily kKeys{"{FA017E00-0000-0000-0000-000000000000}"};
constexpr auto kEnable = kKeys.at<bool>(0);
constexpr auto kGain = kKeys.at<float>(1);
constexpr uint32_t kBlockFrames = 32;

enum class Fault {
    None,
    UnstableAt8kHz,
    DoesNothing,
    KeepsItsHistory,
    Allocates,
    TakesAnyGain,
    Races,
    DelaysOneChannel,
};

/// A low-pass filter with a gain on the first channel, and one fault.
class CFaultyEfxMod final : public CCoreEfxMod {
public:
    explicit CFaultyEfxMod(Fault fault)
        : CCoreEfxMod({.blockSize = kBlockFrames, .formats = Formats::PlanarFloat}), fault_(fault) {
        bindEnable(kEnable);
        bind(gain_);
    }

private:
    void configure() override {
        pole_ = fault_ == Fault::UnstableAt8kHz && inFormat_.sampleRate == 8000 ? 1.1f : 0.9f;
        if (fault_ != Fault::KeepsItsHistory)
            history_ = 0;
    }

    void apply() override {
        if (fault_ == Fault::TakesAnyGain || (gain_.live() >= 0 && gain_.live() <= 1))
            checkedGain_ = gain_.live();
    }

    void onChange(const PROPERTYKEY&, const PROPVARIANT&) override {
        if (fault_ == Fault::Races)
            history_ = 0;
    }

    void processBlock(const band_table& io) override {
        if (fault_ == Fault::Allocates)
            scratch_ = Signal(blockSize_);
        for (uint32_t i = 0; i < blockSize_ && fault_ != Fault::DoesNothing; ++i)
            io.out[0][i] = history_ = pole_ * history_ + checkedGain_ * io.in[0][i];
        if (fault_ == Fault::DelaysOneChannel)
            std::swap_ranges(io.out[0], io.out[0] + blockSize_, held_.begin());
    }

    const Fault fault_;
    Setting<float> gain_{kGain, 0.5f};
    float checkedGain_ = 0, pole_ = 0, history_ = 0;
    Signal scratch_;
    std::array<float, kBlockFrames> held_{};  ///< a block of the first channel
};

Row rowWith(Fault fault, Sound sound = Sound::Audible) {
    return {.modules = {EFXNODE_PASSTHRU},
            .on = {{kEnable, true}},
            .options = {.createModule = [=](ModuleId) { return makeCom<CFaultyEfxMod>(fault); }},
            .sound = sound};
}

TEST(ConformanceChecks, EachPassesASoundModuleAndFindsItsFault) {
    const std::pair<testing::AssertionResult (*)(const Row&), Row> cases[] = {
        {survivesEveryFormat, rowWith(Fault::UnstableAt8kHz)},
        {soundsAsDeclared, rowWith(Fault::DoesNothing)},
        {soundsAsDeclared, rowWith(Fault::None, Sound::Transparent)},
        {soundsAsDeclared, rowWith(Fault::None, Sound::Identical)},
        {relockSoundsLikeTheFirstLock, rowWith(Fault::KeepsItsHistory)},
        {recoversFromBadSamples, rowWith(Fault::KeepsItsHistory)},
        {processesWithoutAllocating, rowWith(Fault::Allocates)},
        {survivesEveryValue, rowWith(Fault::TakesAnyGain)},
        {keepsEveryChannelInStep, rowWith(Fault::DelaysOneChannel)},
    };
    for (const auto& c : cases) {
        const auto& [check, faultyRow] = c;
        EXPECT_TRUE(check(rowWith(Fault::None))) << "case " << &c - cases;
        EXPECT_FALSE(check(faultyRow)) << "case " << &c - cases;
    }
}

#ifdef __SANITIZE_THREAD__
TEST(ConformanceChecks, RacingNotificationsShowARace) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto race = [] {
        for (int attempt = 0; attempt < 50; ++attempt)
            survivesRacingNotifications(rowWith(Fault::Races));
        std::exit(0);
    };
    EXPECT_DEATH(race(), "data race");
}
#endif

}  // namespace
}  // namespace qvapo::test
