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

/// The row with a recording of its own for its loudspeakers, which one player may change.
inline Row withOwnRecording(Row row) {
    if (row.played) {
        row.played = std::make_shared<Recording>(*row.played);
        row.options = withReference(row.played, row.options);
    }
    return row;
}

/// Plays a row's input through its chain over and over, in calls of 10 ms. It starts with one lap, so that
/// fades are over and estimates have settled. Its echo cancellers have a recording of their own.
class LoopPlayer {
public:
    static constexpr double kLapSeconds = 4;
    static constexpr size_t kLapCalls = 400;

    explicit LoopPlayer(const Row& row)
        : row_(withOwnRecording(row)),
          chain_(row_),
          input_(interleave(row_.input(kLapSeconds))),
          output_(size_t{chain_->callFrames()} * row_.formats.output.channels) {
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

    /// From now on the input, and what the loudspeakers play, each peak at `level`.
    void scaleTo(double level) {
        input_ = interleave(scaledToPeak({input_}, level));
        if (row_.played)
            row_.played->audio = scaledToPeak(row_.played->audio, level);
    }

private:
    Row row_;
    RowChain chain_;
    Signal input_, output_;
    size_t position_ = 0;
};

}  // namespace qvapo::test
