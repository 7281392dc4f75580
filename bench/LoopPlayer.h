#pragma once

#include <algorithm>
#include <ctime>

#include "Rows/Rows.h"
#include "Support/Meters.h"

namespace qvapo::test {

/// The processor time that the work takes on this thread. Unlike the clock's, it leaves out the time in
/// which other programs run.
template <class Work>
double cpuSecondsOf(Work work) {
    const auto now = [] {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return static_cast<double>(time.tv_sec) + 1e-9 * static_cast<double>(time.tv_nsec);
    };
    const double before = now();
    work();
    return now() - before;
}

/// Audio scaled as a whole, so that its largest sample is `level`. Silence stays silent.
inline Audio scaledToPeak(Audio audio, double level) {
    double highest = 0;
    for (const Signal& channel : audio)
        highest = std::max(highest, peak(channel));
    for (Signal& channel : audio)
        channel = highest > 0 ? scaled(channel, level / highest) : channel;
    return audio;
}

/// The row with all that it hears scaled to a peak of `level`: its input, and what its loudspeakers play.
inline Row scaledToPeak(Row row, double level) {
    row.stimulus = [stimulus = row.stimulus, level](const Format& format, size_t frames) {
        return scaledToPeak(stimulus(format, frames), level);
    };
    if (row.played) {
        Recording played = *row.played;
        played.audio = scaledToPeak(played.audio, level);
        row.played = std::make_shared<Recording>(std::move(played));
        row.options = withReference(row.played, row.options);
    }
    return row;
}

/// Plays a row's input through its chain over and over, in calls of 10 ms. It starts with one lap, so that
/// fades are over and estimates have settled.
class LoopPlayer {
public:
    static constexpr double kLapSeconds = 4;
    static constexpr size_t kLapCalls = 400;

    explicit LoopPlayer(const Row& row)
        : chain_(row),
          input_(interleave(row.input(kLapSeconds))),
          output_(size_t{chain_->callFrames()} * row.formats.output.channels) {
        lap();
    }

    void call() {
        chain_->processCall(&input_[position_], output_.data(), chain_->callFrames());
        position_ = (position_ + input_.size() / kLapCalls) % input_.size();
    }

    /// Returns the processor time taken.
    double lap() {
        return cpuSecondsOf([&] {
            for (size_t i = 0; i < kLapCalls; ++i)
                call();
        });
    }

    void fallSilent() { std::ranges::fill(input_, 0.0f); }

private:
    RowChain chain_;
    Signal input_, output_;
    size_t position_ = 0;
};

}  // namespace qvapo::test
