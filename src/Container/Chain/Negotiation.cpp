#include "Container/Chain/Negotiation.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace qvapo {
namespace {

struct Layout {
    uint32_t channels;
    uint32_t mask;
};

/// The layouts that a range is tried with. Each channel count ends with "no mask".
constexpr Layout kLayouts[] = {
    {1, kMaskMono},
    {1, 0},  //
    {2, kMaskStereo},
    {2, 0},  //
    {4, kMaskQuad},
    {4, kMaskSurround},
    {4, 0},  //
    {6, kMask5Point1Side},
    {6, kMask5Point1},
    {6, 0},  //
    {7, kMask6Point1},
    {7, kMask6Point1Side},
    {7, 0},  //
    {8, kMask7Point1},
    {8, 0},
};

/// The rates that a proposal tries. A range steps through them too, but never up from the first.
constexpr std::array<uint32_t, 6> kRates{16000, 22050, 44100, 48000, 96000, 192000};

bool stepRate(EfxFormat& format) {
    const auto rate = std::find(kRates.begin() + 1, kRates.end() - 1, format.sampleRate);
    if (rate == kRates.end() - 1)
        return false;
    format.sampleRate = rate[1];
    return true;
}

/// Each rate starts with the mask that the rate before it ended on.
std::vector<EfxFormat> walkRange(const EfxFormat& lowest, const EfxFormat& highest) {
    std::vector<EfxFormat> formats;
    EfxFormat format = lowest;
    while (format.sampleRate <= highest.sampleRate) {
        format.channelCount = lowest.channelCount;
        while (format.channelCount <= highest.channelCount) {
            formats.push_back(format);
            if (!AdjustChannelLayout(format))
                break;
        }
        if (!stepRate(format))
            break;
    }
    return formats;
}

/// The formats that a proposal tries on one module: the wanted one, and then ones that give way to the
/// format on the module's other side in more and more respects.
class Concessions {
public:
    Concessions(const EfxFormat& wanted, const EfxFormat& given, bool tryRates)
        : wanted_(wanted), given_(given), rateCount_(tryRates ? kRates.size() : 0), candidate_(wanted) {}

    const EfxFormat& candidate() const { return candidate_; }

    /// False when there is nothing left to give.
    bool next() {
        if (candidate_.isAc3 != given_.isAc3) {
            candidate_.isAc3 = given_.isAc3;
        } else if (candidate_.interleaved == wanted_.interleaved) {
            candidate_.interleaved = !wanted_.interleaved;
            candidate_.isAc3 = wanted_.isAc3;
        } else if (nextRate_ < rateCount_) {
            tryRate(kRates[nextRate_++]);
        } else if (candidate_.sampleRate != given_.sampleRate) {
            tryRate(given_.sampleRate);
        } else if (candidate_.channelCount != given_.channelCount) {
            tryLayout(DefaultChannelMask(given_.channelCount));
        } else if (candidate_.channelMask != given_.channelMask) {
            tryLayout(given_.channelMask);
        } else {
            return false;
        }
        return true;
    }

private:
    void tryRate(uint32_t rate) {
        candidate_.sampleRate = rate;
        candidate_.interleaved = wanted_.interleaved;
        candidate_.isAc3 = wanted_.isAc3;
    }

    void tryLayout(uint32_t mask) {
        candidate_.channelCount = given_.channelCount;
        candidate_.channelMask = mask;
        tryRate(wanted_.sampleRate);
        nextRate_ = 0;
    }

    const EfxFormat wanted_;
    const EfxFormat given_;
    const size_t rateCount_;
    size_t nextRate_ = 0;
    EfxFormat candidate_;
};

/// A refusal is no failure: some modules offer formats that they then just pass through. But the usual
/// lists answer an unusual mask with the default one, a pair that the usual SetFormats refuses, and the
/// module would step through the buffers by its earlier channel count. Such a pair is given once more,
/// with the input's speakers unnamed.
void giveFormats(IAPOEfxMod& module, EfxFormat in, const EfxFormat& out) {
    if (SUCCEEDED(module.SetFormats(in, out)) || compatibleFormats(in, out))
        return;
    in.channelMask = 0;
    if (compatibleFormats(in, out))
        module.SetFormats(in, out);
}

enum class Direction { TowardsInput, TowardsOutput };

/// One depth-first search from one end of a chain to a goal at the other. At each step a module is given
/// the format on its near side and offers formats for its far side.
class Search {
public:
    Search(Modules modules, Direction direction, const EfxFormat& goal)
        : modules_(modules),
          forwards_(direction == Direction::TowardsOutput),
          goal_(goal),
          visited_(modules.size()) {}

    /// Whether the goal can be met exactly. Tries the offers closest to the goal first.
    bool negotiate(size_t step, const EfxFormat& given, Apply apply, std::optional<uint32_t> outputMode) {
        FormatList offers = ask(step, given);
        std::ranges::stable_sort(offers.formats, {}, [&](const EfxFormat& offer) { return distance(offer); });
        const bool tellMode = outputMode && !offers.isRange;

        for (const EfxFormat& offer : offers.formats) {
            if (tellMode && !isLast(step))
                module(step + 1).SetOutputMode(*outputMode);
            if (!(isLast(step) ? sameFormat(offer, goal_) : negotiate(step + 1, offer, apply, outputMode)))
                continue;
            if (apply == Apply::Yes) {
                if (tellMode && isLast(step))
                    module(step).SetOutputMode(*outputMode);
                giveFormats(module(step), forwards_ ? given : offer, forwards_ ? offer : given);
            }
            return true;
        }
        return false;
    }

    /// The format nearest to the goal that the far end can have.
    std::optional<EfxFormat> propose(size_t step, const EfxFormat& given) {
        const FormatList offers = ask(step, given);
        Concessions concessions(goal_, given, !offers.isRange);
        do {
            const EfxFormat& candidate = concessions.candidate();
            if (std::ranges::none_of(offers.formats,
                                     [&](const EfxFormat& offer) { return sameFormat(offer, candidate); }))
                continue;
            if (const auto found = isLast(step) ? candidate : propose(step + 1, candidate))
                return found;
        } while (concessions.next());
        return std::nullopt;
    }

private:
    IAPOEfxMod& module(size_t step) const { return *modules_[forwards_ ? step : modules_.size() - 1 - step]; }
    bool isLast(size_t step) const { return step + 1 == modules_.size(); }

    int distance(const EfxFormat& format) const {
        return sameFormat(format, goal_) ? 0 : compatibleFormats(format, goal_) ? 1 : 2;
    }

    /// A module's offers, with a range spelt out. The first success ends the search, so a question that
    /// comes up again has led nowhere and gets no offers. Without that, the work would grow exponentially
    /// with the length of the chain.
    FormatList ask(size_t step, const EfxFormat& given) {
        const auto asked = [&](const EfxFormat& earlier) {
            return sameFormat(earlier, given) && earlier.bitsPerSample == given.bitsPerSample;
        };
        if (std::ranges::any_of(visited_[step], asked))
            return {};
        visited_[step].push_back(given);

        FormatList list;
        const HRESULT result = forwards_ ? module(step).GetSupportedOutputFormats(given, list)
                                         : module(step).GetSupportedInputFormats(given, list);
        if (FAILED(result) || list.formats.empty())
            return {};
        if (list.isRange)
            list.formats = walkRange(list.formats.front(), list.formats.back());
        return list;
    }

    const Modules modules_;
    const bool forwards_;
    const EfxFormat goal_;
    std::vector<std::vector<EfxFormat>> visited_;  ///< by step
};

}  // namespace

bool AdjustChannelLayout(EfxFormat& format) {
    const Layout* first = std::ranges::lower_bound(kLayouts, format.channelCount, {}, &Layout::channels);
    const Layout* end = std::ranges::upper_bound(kLayouts, format.channelCount, {}, &Layout::channels);
    if (first == end)
        return false;

    const Layout* current = std::ranges::find(first, end, format.channelMask, &Layout::mask);
    if (current == end) {
        // An unlisted mask stands in for the only one of its count, or else skips the count.
        const bool onlyOneMask = end - first == 2;
        current = onlyOneMask ? first : end - 1;
    }
    const Layout* next = current + 1;
    if (next == std::end(kLayouts))
        return false;
    format.channelCount = next->channels;
    format.channelMask = next->mask;
    return true;
}

bool NegotiateInputFormat(Modules modules, const EfxFormat& targetInput, const EfxFormat& output,
                          Apply apply) {
    return Search(modules, Direction::TowardsInput, targetInput).negotiate(0, output, apply, std::nullopt);
}

bool NegotiateOutputFormat(Modules modules, const EfxFormat& input, const EfxFormat& targetOutput,
                           Apply apply, uint32_t outputMode) {
    return Search(modules, Direction::TowardsOutput, targetOutput).negotiate(0, input, apply, outputMode);
}

std::optional<EfxFormat> ProposeInputFormats(Modules modules, const EfxFormat& wantedInput,
                                             const EfxFormat& output) {
    return Search(modules, Direction::TowardsInput, wantedInput).propose(0, output);
}

std::optional<EfxFormat> ProposeOutputFormats(Modules modules, const EfxFormat& input,
                                              const EfxFormat& wantedOutput) {
    return Search(modules, Direction::TowardsOutput, wantedOutput).propose(0, input);
}

}  // namespace qvapo
