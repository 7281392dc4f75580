/*
 * Formats the log lines that a container sends and keeps the latest of them in a bounded queue, of
 * which `lines` returns a copy.
 */
#include "Engine/LoggingService.h"

#include <cstdarg>
#include <cwchar>

#include "Platform/Folders.h"

namespace qvapo::engine {
namespace {

constexpr size_t kMaxLines = 10000;
constexpr size_t kMaxLineLength = 4096;

/// Windows' wide printf takes a wide string for "%s", the standard's a narrow one. "%ls" suits both.
std::wstring withWideStrings(std::wstring format) {
    for (size_t at = format.find(L'%'); at != std::wstring::npos; at = format.find(L'%', at + 1)) {
        // Skips flags, width and precision to reach the conversion letter. With `%%` it stops at
        // the second sign, and the search goes on behind it.
        at = format.find_first_not_of(L"-+ #0123456789.*", at + 1);
        if (at == std::wstring::npos)
            break;
        // `%-5s` becomes `%-5ls`, while `%ls` and `%hs` stop at their length letter and stay as
        // they are.
        if (format[at] == L's')
            format.insert(at, L"l");
    }
    return format;
}

}  // namespace

std::vector<LogLine> LoggingService::lines() const {
    const std::lock_guard lock(mutex_);
    return {lines_.begin(), lines_.end()};
}

HRESULT LoggingService::QueryService(REFGUID service, REFIID iid, void** object) {
    return QueryInterface(service == SID_AudioProcessingObjectLoggingService ? iid : IID{}, object);
}

void LoggingService::ApoLog(APO_LOG_LEVEL level, LPCWSTR format, ...) {
    // The last element is zeroed and lies beyond the size given to vswprintf, so the text is
    // terminated even when a line is too long.
    wchar_t text[kMaxLineLength + 1] = {};
    va_list arguments;
    va_start(arguments, format);
    guarded([&] {
        std::vswprintf(text, kMaxLineLength, withWideStrings(format).c_str(), arguments);
        const std::lock_guard lock(mutex_);
        // Makes room by dropping the oldest line.
        if (lines_.size() == kMaxLines)
            lines_.pop_front();
        lines_.push_back({level, narrowed(text)});
        return S_OK;
    });
    va_end(arguments);
}

}  // namespace qvapo::engine
