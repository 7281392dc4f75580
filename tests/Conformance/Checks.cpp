/*
 * Drives rows through effect chains and returns an AssertionResult that says what went wrong. A
 * check builds its own RowChain from the row, or from a changed copy, so no state passes from one
 * check to the next. Some checks judge a single run against its input. Others disturb a chain,
 * relock it and compare with its first run, or change settings while a Player keeps audio going.
 * The lag readers and setting cases at namespace level serve checks that need a channel's delay or
 * a variant of a row.
 */
#include "Conformance/Checks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "Conformance/AllocationProbe.h"
#include "Container/Chain/EffectFactory.h"
#include "Module/Keys/CommonKeys.h"
#include "Module/Keys/SpatialKeys.h"
#include "Module/SparsePropStore.h"
#include "Platform/Com/ComObject.h"

namespace qvapo::test {
namespace {

using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

/// Long enough for a change to reach a module of the largest block size and be processed.
constexpr double kSecondsPerValue = 0.05;

// isBounded takes an encoded output as bounded without looking at its samples, so for such a row
// that check says nothing about the sound.
bool isEncoded(const Row& row) { return row.formats.output.encoding != engine::Encoding::Float32; }

/// An unstable filter is caught on its way to infinity.
bool isBounded(const Row& row, const Audio& audio) {
    return isEncoded(row) || peak(interleave(audio)) < 1000;
}

double levelDb(const Audio& audio) { return rmsDb(interleave(audio)); }

// Formats

struct FormatCase {
    uint32_t rate;
    // 0 stands for a format without a mask; formatsFor then keeps the row's own channel count.
    uint32_t mask;
    uint32_t callFrames;
};

/// Every rate at the row's own mask, every mask at its own rate, and a walk through the other pairs.
std::vector<FormatCase> formatCases(const Format& own) {
    constexpr uint32_t kRates[] = {8000, 16000, 44100, 48000, 64000, 96000, 192000};
    constexpr uint32_t kMasks[] = {0x4, 0x3, 0x33, 0x3F, 0x60F, 0x70F, 0x63F, 0};
    constexpr uint32_t kCallFrames[] = {0, 4096, 1};

    std::vector<FormatCase> cases;
    const auto add = [&](uint32_t rate, uint32_t mask) {
        // The size is read before the new case is in, so the call sizes rotate through the whole
        // list: 8000 Hz gets 0, 16000 Hz gets 4096, 44100 Hz gets 1, 48000 Hz gets 0 again.
        cases.push_back({rate, mask, kCallFrames[cases.size() % 3]});
    };
    for (const uint32_t rate : kRates)
        add(rate, own.channelMask);
    for (const uint32_t mask : kMasks)
        add(own.sampleRate, mask);
    // Sixteen more pairs. A step of 3 through eight masks meets each mask once in eight steps, and
    // seven rates against eight masks repeat a pair only after 56. It starts with 8000 Hz and 0x4,
    // 16000 Hz and 0x3F, 44100 Hz and 0x63F, 48000 Hz and 0x3.
    for (size_t i = 0; i < 2 * std::size(kMasks); ++i)
        add(kRates[i % std::size(kRates)], kMasks[(3 * i) % std::size(kMasks)]);
    return cases;
}

/// The case on both sides; and on either side alone, for a row that changes the layout.
std::vector<FormatPair> formatsFor(const Row& row, const FormatCase& c) {
    auto [in, out] = row.formats;
    // The row's own formats take the case's rate too, so that a pair which mixes one of them with
    // the new layout still has one rate on both sides.
    in.sampleRate = out.sampleRate = c.rate;
    const Format format = c.mask != 0 ? layout(c.mask, c.rate) : unmasked(in.channels, c.rate);
    if (in.channelMask == out.channelMask && !isEncoded(row))
        return {format};
    return {format, {format, out}, {in, format}};
}

// Sound

/// Whether every channel is its input, delayed, to within `tolerance`.
bool isDelayedCopy(const Audio& output, const Audio& input, double tolerance) {
    constexpr size_t kWindow = 2048, kLongestDelay = 8192;
    if (output.size() != input.size())
        return false;
    // The search starts in the middle, past the start of the signal. The window is no longer than
    // what lies before the middle, so it also fits behind it: 1000 samples give a start of 500 and
    // a window of 500.
    const size_t start = input[0].size() / 2, window = std::min(kWindow, start);
    const size_t delay =
        delayOf(Samples(output[0]).subspan(start), slice(input[0], start, window), kLongestDelay);
    // The delay found in the first channel is applied to every channel, so a channel that lags
    // differently is no delayed copy.
    return std::ranges::equal(output, input, [&](const Signal& out, const Signal& in) {
        return maxDifference(out, delayed(in, delay)) <= tolerance;
    });
}

// Three hurdles, each 40 dB below the input: the output's level, its difference from the delayed
// input, and the difference that the row's settings make. With an input at -20 dB the limit is -60
// dB.
AssertionResult isAudible(const Row& row, const Audio& input, const Audio& output) {
    const double inputDb = levelDb(input);
    if (levelDb(output) < inputDb - 40)
        return AssertionFailure() << "the output is all but silent: " << levelDb(output) << " dB";
    if (isDelayedCopy(output, input, fromDb(inputDb - 40)))
        return AssertionFailure() << "the output is just the input";
    if (row.on.empty())
        return AssertionSuccess();

    // The same row without its settings, fed the same input: what remains after subtracting its
    // output is the work of the settings alone. A row without settings has returned by now.
    Row off = row;
    off.on = {};
    const Signal change = mixed(interleave(output), interleave(RowChain(off)->processAligned(input)), -1);
    if (rmsDb(change) < inputDb - 40)
        return AssertionFailure() << "the settings change the output by only " << rmsDb(change) << " dB";
    return AssertionSuccess();
}

AssertionResult isTransparent(const Row& row, const Audio& input, const Audio& output) {
    const double rate = row.formats.input.sampleRate;
    for (size_t c = 0; c < input.size(); ++c) {
        // Octave bands from 500 Hz, as long as the upper edge stays below 0.45 of the rate. At 48
        // kHz that limit is 21600 Hz, so the last band is 8 to 16 kHz.
        for (double hz = 500; 2 * hz < 0.45 * rate; hz *= 2) {
            const double gainDb =
                bandLevelDb(output.at(c), hz, 2 * hz, rate) - bandLevelDb(input[c], hz, 2 * hz, rate);
            // Negated, so that a NaN gain fails instead of slipping through.
            if (!(std::abs(gainDb) < 0.5))
                return AssertionFailure() << gainDb << " dB in channel " << c << " above " << hz << " Hz";
        }
    }
    return AssertionSuccess();
}

/// After `disturb` and a relock, the same input must give the same output as after the first lock.
AssertionResult soundsFreshAfter(const Row& row, const std::function<void(Chain&)>& disturb) {
    const Audio input = row.input(row.seconds);
    // One chain serves both runs, since what matters is whether its relock clears what `disturb`
    // left in it. The output during the disturbance is not looked at.
    RowChain chain(row);
    const Signal first = interleave(chain->processAligned(input));
    disturb(*chain);
    chain->relock();
    const double difference = maxDifference(interleave(chain->processAligned(input)), first);
    if (difference > 1e-4)
        return AssertionFailure() << "after a relock the output differs by up to " << difference;
    return AssertionSuccess();
}

// Keys and values

class KeyRecorder final : public ComObject<IAPOPropertyMgr> {
public:
    HRESULT RegisterForNotification(UINT count, const PROPERTYKEY* newKeys, IAPOEfxModNotifySink*) override {
        for (const PROPERTYKEY& key : std::span(newKeys, count)) {
            const auto isThisKey = [&](const PROPERTYKEY& other) { return sameKey(other, key); };
            // Several modules may register the same key, and it is kept once, in order of first
            // registration. Keys that share the fmtid of PKEY_QV_DirectMode are left out.
            if (key.fmtid != PKEY_QV_DirectMode.fmtid && std::ranges::none_of(keys, isThisKey))
                keys.push_back(key);
        }
        return S_OK;
    }
    HRESULT UnregisterForNotification(UINT, const PROPERTYKEY*, IAPOEfxModNotifySink*) override {
        return S_OK;
    }
    // No property has a stored value here, and the sinks above are not kept, so a module hears
    // nothing from this manager after it has registered.
    HRESULT GetProperty(PROPERTYKEY, PROPVARIANT*) override { return E_FAIL; }

    std::vector<PROPERTYKEY> keys;
};

std::vector<PROPERTYKEY> keysToVary(const Row& row) {
    std::vector<PROPERTYKEY> keys = registeredKeys(row);
    // True unless the row itself sets the key to a VT_BOOL. A row with switchesOnly therefore
    // varies just those keys, not every boolean key that its modules register.
    const auto isNoSwitch = [&](const PROPERTYKEY& key) {
        return std::ranges::none_of(row.on, [&](const engine::Property& property) {
            return sameKey(property.key, key) && property.value.vt == VT_BOOL;
        });
    };
    if (row.switchesOnly)
        std::erase_if(keys, isNoSwitch);
    return keys;
}

/// Values of every type, of which a key takes those of its own.
std::vector<PropVariant> hostileValues() {
    using Limits = std::numeric_limits<float>;
    using Vector = std::vector<float>;
    // The type of each literal matters: 0, 0u, 0.0f and false are four different tests. NaN stands
    // last, so it is the last float that a key has been given when survivesEveryValue starts to
    // recover.
    return {PropVariant(),
            L"no such file",
            Vector(64, 1.0f),
            Vector(3, kNan),
            Vector(3, Limits::max()),
            true,
            false,
            0,
            -1,
            INT32_MIN,
            INT32_MAX,
            0u,
            2u,
            0x80000000u,
            UINT32_MAX,
            0.0f,
            -1.0f,
            Limits::denorm_min(),
            Limits::lowest(),
            Limits::max(),
            -kInfinity,
            kInfinity,
            kNan};
}

std::vector<PropVariant> mildValues() {
    // Order counts here as well, since the last value of a type is the one that stays: false for a
    // switch, 0u for an unsigned key, 0.5f for a float.
    return {std::vector(3, 0.0f), true, false, 0, 1u, 0u, 1000.0f, 1.0f, 0.5f};
}

/// Processes interleaved input in whole calls, with no allocation of the test's own.
class Player {
public:
    // All buffers get their size here, from a chain whose call size is already fixed, so that
    // play() can run under an AllocationProbe. The chain is held by reference and must outlive the
    // player.
    Player(Chain& chain, const Row& row)
        : chain_(chain),
          input_(interleave(row.input(kSecondsPerValue))),
          call_(size_t{chain.callFrames()} * row.formats.input.channels),
          output_(size_t{chain.callFrames()} * row.formats.output.channels) {
        // At least three calls, however large they are. At 48 kHz the stimulus is 2400 frames;
        // with calls of 4096 it grows to 12288, the added part being zeros.
        input_.resize(std::max(input_.size(), 3 * call_.size()));
    }

    void play() {
        // Frames short of a whole call are dropped: 2400 frames in calls of 441 make five calls
        // and leave 195 unplayed. The loop advances by the call size, which must not be 0.
        for (size_t at = 0; at + call_.size() <= input_.size(); at += call_.size()) {
            // The chain gets a copy, so input_ stays as it was and the next play() starts from the
            // same sound.
            std::copy_n(&input_[at], call_.size(), call_.begin());
            chain_.processCall(call_.data(), output_.data(), chain_.callFrames());
        }
    }

private:
    Chain& chain_;
    Signal input_, call_, output_;
};

}  // namespace

std::optional<Lag> lagAt(Samples output, Samples input, size_t at, const LagSearch& search) {
    // Against white noise the correlation is the response, each lag's tap in turn. Beside the tap of a
    // delay there is only the noise of a finite window, mostly below this share of it at the windows read
    // here; a filter that rises or rings puts more there. A window in which noise reaches it is read as
    // shaped, and keeps the grid.
    constexpr double kLargestBesideOneTap = 0.2;

    // Near the start there is less input to look back on, so the longest lag shrinks: with a
    // longestLag of 8192, `at` = 100 searches lags up to 100. Both signals must reach to at +
    // window.
    const size_t from = at - std::min(at, search.longestLag), longest = at - from;
    const Samples heard = output.subspan(at, search.window);
    // strength[longest - lag] is the correlation at `lag`
    const std::vector<double> strength =
        crossCorrelation(input.subspan(from, longest + search.window), heard, longest);
    const auto tap = [&](size_t lag) { return std::abs(strength[longest - lag]); };
    const auto magnitude = [](double value) { return std::abs(value); };
    // The index runs against the lag: with `longest` = 100, a peak at index 70 is a lag of 30.
    // Magnitudes are compared, so an inverted output is found too.
    const size_t lag = longest - (std::ranges::max_element(strength, {}, magnitude) - strength.begin());
    // The raw correlation grows with level, so whether the output is heard is decided on the
    // normalised one. In this form a NaN also gives no lag.
    if (!(std::abs(correlation(heard, input.subspan(at - lag, search.window))) >= search.least))
        return std::nullopt;
    // Walks forward from at most onsetSearch before the peak and ends at the peak at the latest,
    // which is never below half of itself. With taps of 0.3, 0.6 and 1.0 at lags 28, 29 and 30,
    // the onset is 29.
    size_t onset = lag - std::min(lag, search.onsetSearch);
    while (tap(onset) < 0.5 * tap(lag))
        ++onset;
    // A neighbour outside the searched lags counts as 0. In the example above the tap beside the
    // onset is 1.0, far over 0.2 * 0.6, so the channel is read as shaped.
    const double beside = std::max(onset > 0 ? tap(onset - 1) : 0.0, onset < longest ? tap(onset + 1) : 0.0);
    return Lag{onset, beside < kLargestBesideOneTap * tap(onset)};
}

bool isOneLag(const Lag& a, const Lag& b, size_t rise) {
    // The lags are unsigned, so the smaller is taken from the larger to keep the difference from
    // wrapping.
    const size_t apart = std::max(a.samples, b.samples) - std::min(a.samples, b.samples);
    if (a.onlyDelays && b.onlyDelays)
        return apart == 0;
    // With a `rise` of 0, lags of 100 and 101 are one and 100 and 102 are two.
    return apart <= kLagGridSamples + rise;
}

Audio markerNoise(size_t channels, size_t frames, double amplitude) {
    // Fixed, so that a lag is read from the same noise in every run.
    constexpr uint32_t kSeed = 7000;
    return noiseAudio(channels, frames, amplitude, kSeed);
}

std::vector<PROPERTYKEY> registeredKeys(const Row& row) {
    const auto recorder = makeCom<KeyRecorder>();
    RowChain chain(row);
    // The chain only supplies the ids. Each module is then created a second time, on its own, and
    // initialised with the recorder in place of a real property manager, so its registrations end
    // up in one list.
    for (const ModuleId id : chain->modules()) {
        // The row's factory may return null for an id that it does not replace; the regular
        // factory then makes the module.
        ComPtr<IAPOEfxMod> module = row.options.createModule ? row.options.createModule(id) : nullptr;
        if (!module)
            module = CreateEffectModule(id, nullptr);
        module->Initialize(recorder.get());
        module->Uninitialize();
    }
    return recorder->keys;
}

std::vector<SettingCase> settingCases(const Row& row) {
    // The modules that PKEY_QV_SharedEnable confines to the front pair; elsewhere it switches effects.
    constexpr ModuleId kConfinedByFrontPair[] = {EFXNODE_BASSMGT, EFXNODE_BASSBOOST, EFXNODE_EQ,
                                                 EFXNODE_ORIM_BASSMGMT, EFXMOD_LIMITER};
    constexpr uint32_t kLevellerVariants = 3;  // plain, loud, quiet

    // Starts with one empty case, which is the row as it stands.
    std::vector<SettingCase> cases{{}};
    const std::vector<PROPERTYKEY> keys = registeredKeys(row);
    const auto registers = [&](const PROPERTYKEY& key) {
        return std::ranges::any_of(keys, [&](const PROPERTYKEY& other) { return sameKey(other, key); });
    };
    if (registers(QVPKEY_ORIM_Speaker_Mode)) {
        for (const uint32_t mode : {kSpeakerModeStereo, kSpeakerModeHeadphones})
            cases.push_back({"speaker mode " + std::to_string(mode), {{QVPKEY_ORIM_Speaker_Mode, mode}}});
    }
    // A chain row names no modules of its own: those of its chain count.
    const std::vector<ModuleId> modules = RowChain(row)->modules();
    if (std::ranges::find_first_of(modules, kConfinedByFrontPair) != modules.end())
        cases.push_back({"front pair only", {{PKEY_QV_SharedEnable, true}}});
    if (registers(PKEY_QV_Tavon3D_1)) {
        // Starts at 1, as the first case already covers the plain variant. The key takes its
        // variant as a float, hence the cast.
        for (uint32_t variant = 1; variant < kLevellerVariants; ++variant) {
            cases.push_back({"leveller variant " + std::to_string(variant),
                             {{PKEY_QV_Tavon3D_1, static_cast<float>(variant)}}});
        }
    }
    return cases;
}

Row withCase(const Row& row, const SettingCase& settingCase) {
    Row variant = row;
    variant.on.insert(variant.on.end(), settingCase.settings.begin(), settingCase.settings.end());
    return variant;
}

AssertionResult survivesEveryFormat(const Row& row) {
    // Three calls of the largest size in kCallFrames, or 12288 calls of a single frame.
    constexpr size_t kFrames = 3 * 4096;
    for (const FormatCase& c : formatCases(row.formats.input)) {
        for (const FormatPair& formats : formatsFor(row, c)) {
            Row variant = row;
            variant.formats = formats;
            variant.options.callFrames = c.callFrames;
            // Left unlocked, so that the loop makes the lock itself and can tell a refusal from a
            // success.
            variant.options.lock = false;
            RowChain chain(variant);
            if (FAILED(chain->lock())) {
                // A refusal is allowed, but it must leave the chain usable: the same chain has to
                // lock at the row's own formats. Nothing is processed in that case.
                if (SUCCEEDED(chain->lock(row.formats)))
                    continue;
                return AssertionFailure() << "a refused lock at " << c.rate << " Hz spoils the next one";
            }
            // Judged by the variant, not the row, since the output format of this pair decides
            // whether the samples can be read.
            if (!isBounded(variant, chain->process(row.stimulus(formats.input, kFrames)))) {
                return AssertionFailure() << "unbounded output at " << c.rate << " Hz, masks "
                                          << formats.input.channelMask << " to " << formats.output.channelMask
                                          << " (decimal), calls of " << chain->callFrames();
            }
        }
    }
    return AssertionSuccess();
}

AssertionResult soundsAsDeclared(const Row& row) {
    const Audio input = row.input(row.seconds);
    const Audio output = RowChain(row)->processAligned(input);
    // Comes first, as the comparisons below mean little on an output that runs away.
    if (!isBounded(row, output))
        return AssertionFailure() << "unbounded output";
    if (row.sound == Sound::Audible)
        return isAudible(row, input, output);
    if (row.sound == Sound::Transparent)
        return isTransparent(row, input, output);
    // What is left is a row declared identical: a tolerance of 0 permits a delay but not the
    // slightest change of a sample.
    return isDelayedCopy(output, input, 0) ? AssertionSuccess()
                                           : AssertionFailure() << "the output is not the input";
}

AssertionResult relockSoundsLikeTheFirstLock(const Row& row) {
    return soundsFreshAfter(row, [&](Chain& chain) { chain.process(row.input(0.1)); });
}

AssertionResult recoversFromBadSamples(const Row& row) {
    return soundsFreshAfter(row, [&](Chain& chain) {
        // The four values go through one chain in turn, without a relock between them, so their
        // traces may add up before soundsFreshAfter relocks and compares.
        for (const float bad : {1e30f, std::numeric_limits<float>::max(), -kInfinity, kNan}) {
            Audio input = row.input(0.2);
            // Three samples in a row in every channel, a quarter of the way in: at 48 kHz, samples
            // 2400 to 2402 of 9600. The ordinary signal after them gives the damage time to spread
            // through the modules' state.
            for (Signal& channel : input)
                std::fill_n(channel.begin() + channel.size() / 4, 3, bad);
            chain.process(input);
        }
    });
}

AssertionResult processesWithoutAllocating(const Row& row) {
    RowChain chain(row);
    Player player(*chain, row);
    const auto playsQuietly = [&] {
        // The probe lives only around play(), so building the chain and changing settings may
        // allocate. A row marked `allocates` is still played, but its count is ignored.
        const AllocationProbe probe;
        player.play();
        return row.allocates || probe.allocations() + probe.releases() == 0;
    };

    // Keeps playing for the row's full length, as a module may allocate only once a buffer fills
    // or a slower stage first runs.
    for (double played = 0; played < row.seconds; played += kSecondsPerValue) {
        if (!playsQuietly())
            return AssertionFailure() << "it allocates after " << played << " s";
    }
    for (const PROPERTYKEY& key : keysToVary(row)) {
        for (const PropVariant& value : {PropVariant(2u), {1u}, {1}, {0.5f}, {false}, {true}}) {
            chain->set(key, value);
            if (!playsQuietly())
                return AssertionFailure()
                       << "it allocates after a change of " << SparsePropStore::KeyToString(key);
        }
        // Back to the row's settings before the next key, so that a failure points to the key it
        // names.
        chain->set(chain.settings());
    }
    return AssertionSuccess();
}

AssertionResult survivesEveryValue(const Row& row) {
    const Audio input = row.input(row.seconds);
    // Runs the input twice and measures the second pass, so that start-up and the glide from
    // earlier settings do not count.
    const auto levelOnceSettled = [&](Chain& chain) {
        chain.process(input);
        return levelDb(chain.process(input));
    };
    const double normalDb = levelOnceSettled(*RowChain(row));

    for (const PROPERTYKEY& key : keysToVary(row)) {
        // A fresh chain for each key, so that the damage of one key cannot be blamed on another.
        RowChain chain(row);
        Player player(*chain, row);
        for (const PropVariant& value : hostileValues()) {
            chain->set(key, value);
            player.play();
        }

        // A key that the row sets gets that value back. Of any other, only its type's mild values are known.
        const auto setsKey = [&](const engine::Property& property) { return sameKey(property.key, key); };
        if (std::ranges::any_of(chain.settings(), setsKey)) {
            chain->set(chain.settings());
            // Within 6 dB of a chain that never saw a bad value. Negated, so that a NaN level
            // fails.
            if (const double db = levelOnceSettled(*chain); !(std::abs(db - normalDb) < 6)) {
                return AssertionFailure() << "after bad values of " << SparsePropStore::KeyToString(key)
                                          << " the level is " << db << " dB, not " << normalDb;
            }
            continue;
        }
        for (const PropVariant& value : mildValues()) {
            chain->set(key, value);
            player.play();
        }
        // The normal level for the mild values is not known, so the output is only asked to be
        // finite.
        if (!allFinite(interleave(chain->process(row.input(kSecondsPerValue)))))
            return AssertionFailure()
                   << "bad values of " << SparsePropStore::KeyToString(key) << " leave NaN behind";
    }
    return AssertionSuccess();
}

AssertionResult survivesRacingNotifications(const Row& row) {
    const std::vector<PROPERTYKEY> keys = keysToVary(row);
    RowChain chain(row);
    std::atomic<bool> notifying = true;
    std::thread notifier([&] {
        for (const PropVariant& value : {PropVariant(2u), {1u}, {1}, {0.5f}, {false}, {true}, {0u}}) {
            for (const PROPERTYKEY& key : keys) {
                chain->set(key, value);
                // The list itself is not used; the query is made for the reads it performs while
                // the other thread processes.
                chain->effects();
                std::this_thread::yield();
            }
            chain->set(chain.settings());
        }
        notifying = false;
    });
    Player player(*chain, row);
    // Tests the flag after playing, so at least one pass happens even if the notifier is already
    // done.
    do
        player.play();
    while (notifying);
    // Joined before the last run, so that the final output is judged with no notifications under
    // way.
    notifier.join();

    if (!allFinite(interleave(chain->process(row.input(kSecondsPerValue)))))
        return AssertionFailure() << "the output is not finite afterwards";
    return AssertionSuccess();
}

}  // namespace qvapo::test
