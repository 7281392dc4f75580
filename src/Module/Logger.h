#pragma once

namespace qvapo {

/// The process-wide trace to standard output. Lower levels are more detailed.
class Logger {
public:
    /// The level of the property traces, which a fresh process does not print.
    static constexpr int kTrace = -1;

    /// Prints unless `level` is below the threshold, which starts at 0.
    [[gnu::format(printf, 2, 3)]] static void Print(int level, const char* format, ...);

    static void SetThreshold(int threshold);
    static void SetDefaultThreshold() { SetThreshold(1); }
    static void setVerbose();
};

}  // namespace qvapo
