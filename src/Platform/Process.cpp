#include "Platform/Process.h"

// The Linux form is in Posix/Process.cpp.
#ifdef _WIN32

#include <optional>

#include "Platform/Folders.h"
#include "Platform/Handle.h"

namespace qvapo {
namespace {

/// An argument in the form that the C runtime takes apart again: backslashes double before a quote.
std::wstring quotedArgument(const std::wstring& argument) {
    std::wstring text = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'"')
            text.append(backslashes + 1, L'\\');
        backslashes = c == L'\\' ? backslashes + 1 : 0;
        text += c;
    }
    return text.append(backslashes, L'\\') + L'"';
}

/// Windows runs a batch file through the command processor, which reads the arguments as commands however
/// they are quoted. So the name is resolved first, and only an executable will do.
std::optional<std::filesystem::path> findExecutable(const std::wstring& name) {
    wchar_t found[MAX_PATH];
    const DWORD length = SearchPathW(nullptr, name.c_str(), L".exe", MAX_PATH, found, nullptr);
    if (length == 0 || length >= MAX_PATH)
        return std::nullopt;
    const std::filesystem::path path = found;
    return lstrcmpiW(path.extension().c_str(), L".exe") == 0 ? std::optional(path) : std::nullopt;
}

}  // namespace

bool runProgram(std::vector<std::string> arguments, const std::filesystem::path& outputFile) {
    const auto program = arguments.empty() ? std::nullopt : findExecutable(widen(arguments[0]));
    if (!program)
        return false;
    std::wstring commandLine;
    for (const std::string& argument : arguments)
        commandLine += (commandLine.empty() ? L"" : L" ") + quotedArgument(widen(argument));

    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE file = CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const UniqueHandle output(file);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = file;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(program->c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &child))
        return false;
    const UniqueHandle process(child.hProcess);
    const UniqueHandle thread(child.hThread);

    DWORD exitCode = 0;
    WaitForSingleObject(process.get(), INFINITE);
    return GetExitCodeProcess(process.get(), &exitCode) && exitCode == 0;
}

}  // namespace qvapo

#endif
