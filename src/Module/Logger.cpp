/*
 * Checks each message's level against one shared atomic threshold before formatting it, so threads
 * may print while another changes the threshold.
 */
#include "Module/Logger.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace qvapo {
namespace {

constexpr int kVerbose = -2;

std::atomic<int> g_threshold{0};

}  // namespace

void Logger::Print(int level, const char* format, ...) {
    if (level < g_threshold)
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
}

void Logger::SetThreshold(int threshold) { g_threshold = threshold; }

void Logger::setVerbose() {
    // Must come first: at the initial threshold of 0, the message below, at -2, would be dropped.
    SetThreshold(kVerbose);
    Print(kVerbose, "Logger::setVerbose()\n");
}

}  // namespace qvapo
