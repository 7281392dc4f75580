/*
 * Drives a chain through a random sequence of locks, setting changes and process calls, and
 * reports counts and a checksum of the output. Each round relocks in new formats, then mixes
 * changes with calls until its random end; the calls advance the played time, which ends both
 * loops. All choices come from one generator with the caller's seed, so adding, removing or
 * reordering a draw alters everything after it. A lock that fails even in the row's own formats,
 * or output that is not finite, ends the run with an exception.
 */
#include "Conformance/Soak.h"

#include <random>
#include <stdexcept>

#include "Conformance/AllocationProbe.h"
#include "Conformance/Checks.h"
#include "Engine/Stream.h"
#include "Module/Keys/CommonKeys.h"

namespace qvapo::test {
namespace {

// Repeated entries weight the draw: 48 kHz comes up three times in ten, and 192 kHz once.
constexpr uint32_t kRates[] = {48000, 48000, 48000, 44100, 44100, 16000, 32000, 88200, 96000, 192000};
constexpr uint32_t kMasks[] = {kMaskStereo,  kMaskStereo,      kMaskStereo,  kMaskMono,       kMaskQuad,
                               kMask5Point1, kMask5Point1Side, kMask7Point1, kMask6Point1Side};
constexpr float kScales[] = {0.02f, 1, 1, 2, 20, 100, 1000, 20000};
constexpr uint32_t kLongestCall = 4096;

class Soak {
public:
    Soak(const Row& row, uint32_t seed)
        : row_(row), keys_(registeredKeys(row)), chain_(row), random_(seed), sound_(row.input(2)) {
        keys_.push_back(PKEY_QV_DirectMode);
    }

    /// Streams last up to half a minute, and a short run still has several.
    SoakReport run(double seconds) {
        while (played_ < seconds) {
            relock();
            // The product of two draws favours short streams: its mean is a quarter, so a 6 s run
            // gets streams of about 1.5 s on average.
            const double end = played_ + fraction() * fraction() * std::min(30.0, seconds);
            const bool steadyCalls = oneIn(2);
            const uint32_t callsPerChange = pick({1u, 5u, 50u});
            while (played_ < std::min(end, seconds)) {
                if (oneIn(callsPerChange))
                    changeSomething();
                // The limit is exclusive, hence the + 1. Calls of zero frames occur too and leave
                // the played time as it was.
                call(steadyCalls ? maxFrames_ : below(maxFrames_ + 1));
            }
        }
        return report_;
    }

private:
    // The limit must not be 0. The key list meets this even for a row without keys, as the
    // constructor adds one.
    uint32_t below(size_t limit) { return random_() % limit; }
    bool oneIn(uint32_t count) { return below(count) == 0; }
    float fraction() { return static_cast<float>(below(1 << 16)) * 0x1p-16f; }

    template <class T, size_t Count>
    T pick(const T (&choices)[Count]) {
        return choices[below(Count)];
    }

    bool tryLock(const FormatPair& formats) {
        formats_ = formats;
        maxFrames_ = oneIn(2) ? engine::periodFrames(formats.input) : 1 + below(kLongestCall);
        // S_FALSE is a success code too, so negotiation is compared with S_OK: only formats
        // accepted as they stand go on to the lock.
        return chain_->stream().negotiate(formats.input, formats.output) == S_OK &&
               SUCCEEDED(chain_->stream().lock(formats.input, formats.output, maxFrames_));
    }

    void relock() {
        chain_->unlock();
        if (oneIn(2))
            chain_->set(chain_.settings());
        const uint32_t rate = pick(kRates);
        const Format input = layout(pick(kMasks), rate);
        if (!tryLock({input, oneIn(3) ? layout(pick(kMasks), rate) : input}) && !tryLock(row_.formats))
            fail("the lock fails");
        ++report_.locks;
    }

    /// The keys' types are not known here, so each gets a value of every type and takes the one that fits.
    void changeSomething() {
        ++report_.changes;
        // Now and then returns to the row's settings with direct mode off, which the random
        // changes may have left on.
        if (oneIn(100)) {
            chain_->set(chain_.settings());
            chain_->set(PKEY_QV_DirectMode, false);
            return;
        }
        const PROPERTYKEY& key = keys_[below(keys_.size())];
        const float scale = pick(kScales);
        const float number = scale * (oneIn(4) ? -fraction() : fraction());
        chain_->set(key, std::vector{fraction(), -fraction(), number});
        // The largest scale stays below 20000, so the cast cannot overflow; the clamp then turns
        // 15000 into 2400.
        chain_->set(key, std::clamp(static_cast<int32_t>(number), -2400, 2400));
        chain_->set(key, oneIn(2) ? below(4) : pick(kMasks));
        chain_->set(key, oneIn(2));
        chain_->set(key, number);
        chain_->effects();
    }

    /// Each call gets buffers of its own, so that a sanitizer sees an overrun.
    void call(uint32_t frames) {
        const size_t inChannels = formats_.input.channels;
        const size_t outSamples = size_t{frames} * formats_.output.channels;
        Signal input(frames * inChannels);
        for (size_t i = 0; i < input.size(); ++i) {
            const Signal& channel = sound_[i % inChannels % sound_.size()];
            input[i] = channel[(position_ + i / inChannels) % channel.size()];
        }
        const bool inPlace = oneIn(2);
        Signal output = inPlace ? input : Signal();
        // NaN marks what the chain leaves unwritten. Going from mono to 5.1 in place, 480 frames
        // bring 480 samples and need 2880, and the other 2400 start as NaN.
        output.resize(std::max(output.size(), outSamples), std::numeric_limits<float>::quiet_NaN());
        const APO_BUFFER_FLAGS flags = oneIn(50) ? BUFFER_SILENT : BUFFER_VALID;
        {
            const AllocationProbe probe;
            chain_->stream().process(inPlace ? output.data() : input.data(), output.data(), frames, flags);
            report_.allocations += probe.allocations() + probe.releases();
        }
        // Drops input left over behind the output when an in-place call has fewer channels out
        // than in.
        output.resize(outSamples);
        record(output);
        position_ += frames;
        played_ += static_cast<double>(frames) / formats_.input.sampleRate;
    }

    void record(const Signal& output) {
        if (!allFinite(output))
            fail("the output is not finite");
        ++report_.calls;
        report_.audibleCalls += peak(output) > 1e-4;
        // Hashes bit patterns in order, so a difference in the last bit of one sample shows.
        for (const float sample : output)
            report_.checksum = report_.checksum * 31 + std::bit_cast<uint32_t>(sample);
    }

    void fail(const std::string& what) const {
        throw std::runtime_error(what + " after " + std::to_string(played_) + " s, at " +
                                 std::to_string(formats_.input.sampleRate) + " Hz");
    }

    const Row& row_;
    std::vector<PROPERTYKEY> keys_;
    RowChain chain_;
    std::mt19937 random_;
    const Audio sound_;
    FormatPair formats_ = row_.formats;
    uint32_t maxFrames_ = 0;
    size_t position_ = 0;
    double played_ = 0;
    SoakReport report_;
};

}  // namespace

SoakReport soak(const Row& row, double seconds, uint32_t seed) { return Soak(row, seed).run(seconds); }

}  // namespace qvapo::test
