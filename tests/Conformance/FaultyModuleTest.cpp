// The checks are only worth something if they can fail: each meets the fault that it is there to find.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "Conformance/Checks.h"
#include "Module/CoreEfxMod.h"

namespace qvapo::test {
namespace {

constexpr KeyFamily kKeys{"{FA017E00-0000-0000-0000-000000000000}"};
constexpr auto kEnable = kKeys.at<bool>(0);
constexpr auto kGain = kKeys.at<float>(1);
// Also the length of held_, which must hold one whole block for the swap in processBlock.
constexpr uint32_t kBlockFrames = 32;

// Each value but None breaks one rule in CFaultyEfxMod, and the tests below pair it with a check
// that must notice.
enum class Fault {
    None,
    UnstableAt8kHz,
    DoesNothing,
    KeepsItsHistory,
    Allocates,
    TakesAnyGain,
    Races,
    MissesSpeakers,
    DesignsForTheStreamRate,
    DelaysOneChannel,
};

constexpr double kCornerHz = 1000;

/// A low-pass filter with a gain on every channel, and one fault.
class CFaultyEfxMod final : public CCoreEfxMod {
public:
    explicit CFaultyEfxMod(Fault fault)
        : CCoreEfxMod({.blockSize = kBlockFrames, .formats = Formats::PlanarFloat}), fault_(fault) {
        bindEnable(kEnable);
        bind(gain_);
    }

private:
    void configure() override {
        // The pole follows the rate at which the filter really runs: 1000 Hz at 48 kHz gives about
        // 0.877. The faulty form takes the stream's rate even where planeRate() differs.
        const double rate = fault_ == Fault::DesignsForTheStreamRate ? inFormat_.sampleRate : planeRate();
        pole_ = static_cast<float>(std::exp(-2 * std::numbers::pi * kCornerHz / rate));
        // A pole above 1 multiplies the history by 1.1 at each sample, so the output grows without
        // limit, but only at a rate that a sweep of formats reaches.
        if (fault_ == Fault::UnstableAt8kHz && inFormat_.sampleRate == 8000)
            pole_ = 1.1f;
    }

    void apply() override {
        // A gain outside 0 to 1 is ignored and the last good one stays. NaN fails both
        // comparisons, so it is refused as well.
        if (fault_ == Fault::TakesAnyGain || (gain_.live() >= 0 && gain_.live() <= 1))
            checkedGain_ = gain_.live();
    }

    // The only clear, so that a lock relies on the frame to call it as well.
    void clearAudio() override {
        // Each output is computed from the one before, so a NaN left in the history would stay for
        // good.
        if (fault_ != Fault::KeepsItsHistory)
            history_ = {};
    }

    void onChange(const PROPERTYKEY&, const PROPVARIANT&) override {
        // This write meets processBlock's use of the same array on the processing thread with no
        // lock between them, which is the race to be found.
        if (fault_ == Fault::Races)
            history_ = {};
    }

    void processBlock(const band_table& io) override {
        // A new buffer for every block, which allocates and frees on the audio path.
        if (fault_ == Fault::Allocates)
            scratch_ = Signal(blockSize_);
        // The faulty form works on the positions of 5.1 alone, as a core configured for it would.
        const size_t positions = fault_ == Fault::MissesSpeakers ? 6 : kChannelPositions;
        for (size_t p = 0; p < positions && fault_ != Fault::DoesNothing; ++p) {
            // An absent channel has a null input and is skipped. The factor 1 - pole_ makes a
            // constant input settle at the gain: 1.0 comes out as 0.5 at the default.
            for (uint32_t i = 0; i < blockSize_ && io.in[p]; ++i)
                io.out[p][i] = history_[p] = pole_ * history_[p] + (1 - pole_) * checkedGain_ * io.in[p][i];
        }
        // Plays the block held from last time and keeps the current one, so the first channel lags
        // the others by 32 samples.
        if (fault_ == Fault::DelaysOneChannel)
            std::swap_ranges(io.out[0], io.out[0] + blockSize_, held_.begin());
    }

    const Fault fault_;
    Setting<float> gain_{kGain, 0.5f};
    float checkedGain_ = 0, pole_ = 0;
    std::array<float, kChannelPositions> history_{};
    Signal scratch_;
    std::array<float, kBlockFrames> held_{};  ///< a block of the first channel
};

Row rowWith(Fault fault, Sound sound = Sound::Audible) {
    const auto create = [=](ModuleId id) {
        // Only this id is replaced; for others the null result leaves the choice to the regular
        // factory.
        return id == EFXNODE_PASSTHRU ? makeCom<CFaultyEfxMod>(fault).as<IAPOEfxMod>() : nullptr;
    };
    return {.modules = {EFXNODE_PASSTHRU},
            .on = {{kEnable, true}},
            .options = {.createModule = create},
            .sound = sound,
            .speakers = Speakers::Every,
            .equalisesAt = kBandSectionRates,
            .alikeBelowHz = 8000};  // a one-pole low-pass keeps its shape in Hz only well below half the rate
}

TEST(ConformanceChecks, EachPassesASoundModuleAndFindsItsFault) {
    // Two rows have no fault but a wrong declaration: a gain of 0.5 is about -6 dB, neither
    // transparent to within 0.5 dB nor identical.
    const std::pair<testing::AssertionResult (*)(const Row&), Row> cases[] = {
        {survivesEveryFormat, rowWith(Fault::UnstableAt8kHz)},
        {soundsAsDeclared, rowWith(Fault::DoesNothing)},
        {soundsAsDeclared, rowWith(Fault::None, Sound::Transparent)},
        {soundsAsDeclared, rowWith(Fault::None, Sound::Identical)},
        {relockSoundsLikeTheFirstLock, rowWith(Fault::KeepsItsHistory)},
        {recoversFromBadSamples, rowWith(Fault::KeepsItsHistory)},
        {comesOnWithoutOldAudio, rowWith(Fault::KeepsItsHistory)},
        {processesWithoutAllocating, rowWith(Fault::Allocates)},
        {survivesEveryValue, rowWith(Fault::TakesAnyGain)},
        {reachesEverySpeaker, rowWith(Fault::MissesSpeakers)},
        {respondsAlikeAtEveryRate, rowWith(Fault::DesignsForTheStreamRate)},
        {keepsEveryChannelInStep, rowWith(Fault::DelaysOneChannel)},
    };
    for (const auto& c : cases) {
        const auto& [check, faultyRow] = c;
        // The sound module must pass first, so that the failure on the next line is due to the
        // fault and not to a check that rejects everything.
        EXPECT_TRUE(check(rowWith(Fault::None))) << "case " << &c - cases;
        EXPECT_FALSE(check(faultyRow)) << "case " << &c - cases;
    }
}

#ifdef __SANITIZE_THREAD__
TEST(ConformanceChecks, RacingNotificationsShowARace) {
    // Starts the death test in a fresh process instead of carrying on in a fork, as race() creates
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto race = [] {
        // Whether the two threads collide depends on timing, hence the many attempts.
        for (int attempt = 0; attempt < 50; ++attempt)
            survivesRacingNotifications(rowWith(Fault::Races));
        // An exit code of 0 alone would not count as a death; ThreadSanitizer turns it into a
        // failure code once it has reported a race.
        std::exit(0);
    };
    EXPECT_DEATH(race(), "data race");
}
#endif

}  // namespace
}  // namespace qvapo::test
