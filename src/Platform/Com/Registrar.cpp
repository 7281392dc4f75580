#include "Platform/Com/Registrar.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "Platform/RegistryKey.h"

namespace qvapo {
namespace {

/// A key or a named value of a script.
struct Entry {
    enum class Kind { Key, NoRemoveKey, ForceRemoveKey, Value };

    Kind kind = Kind::Key;
    std::wstring name;
    std::optional<std::wstring> text;
    std::vector<Entry> children;
};

struct MalformedScript {};

class Parser {
public:
    Parser(std::wstring_view script, const ScriptReplacements& replacements)
        : rest_(script), replacements_(replacements) {}

    /// The entries below the script's root, which is HKEY_CLASSES_ROOT.
    std::vector<Entry> script() {
        expect(L"HKCR");
        expect(L"{");
        std::vector<Entry> entries = block();
        if (!peek().empty())
            throw MalformedScript();
        return entries;
    }

private:
    static constexpr std::wstring_view kSpace = L" \t\r\n";

    std::vector<Entry> block() {
        std::vector<Entry> entries;
        while (!accept(L"}"))
            entries.push_back(entry());
        return entries;
    }

    Entry entry() {
        Entry parsed;
        if (accept(L"NoRemove"))
            parsed.kind = Entry::Kind::NoRemoveKey;
        else if (accept(L"ForceRemove"))
            parsed.kind = Entry::Kind::ForceRemoveKey;
        else if (accept(L"val"))
            parsed.kind = Entry::Kind::Value;

        parsed.name = word();
        if (accept(L"=")) {
            expect(L"s");
            parsed.text = word();
        }
        if (parsed.name.empty() || (parsed.kind == Entry::Kind::Value && !parsed.text))
            throw MalformedScript();
        if (parsed.kind != Entry::Kind::Value && accept(L"{"))
            parsed.children = block();
        return parsed;
    }

    /// The next word as it stands, apostrophes included; empty at the end.
    std::wstring_view peek() {
        rest_.remove_prefix(std::min(rest_.find_first_not_of(kSpace), rest_.size()));
        if (!rest_.starts_with(L'\''))
            return rest_.substr(0, rest_.find_first_of(kSpace));
        const size_t closing = rest_.find(L'\'', 1);
        if (closing == std::wstring_view::npos)
            throw MalformedScript();
        return rest_.substr(0, closing + 1);
    }

    bool accept(std::wstring_view keyword) {
        if (peek() != keyword)
            return false;
        rest_.remove_prefix(keyword.size());
        return true;
    }

    void expect(std::wstring_view keyword) {
        if (!accept(keyword))
            throw MalformedScript();
    }

    std::wstring word() {
        const std::wstring_view next = peek();
        if (next.empty())
            throw MalformedScript();
        rest_.remove_prefix(next.size());
        return replaced(next.starts_with(L'\'') ? next.substr(1, next.size() - 2) : next);
    }

    std::wstring replaced(std::wstring_view text) const {
        const size_t opening = text.find(L'%');
        if (opening == std::wstring_view::npos)
            return std::wstring(text);
        const size_t closing = text.find(L'%', opening + 1);
        const auto found = replacements_.find(std::wstring(text.substr(opening + 1, closing - opening - 1)));
        if (closing == std::wstring_view::npos || found == replacements_.end())
            throw MalformedScript();
        return std::wstring(text.substr(0, opening)) + found->second + replaced(text.substr(closing + 1));
    }

    std::wstring_view rest_;
    const ScriptReplacements& replacements_;
};

/// Does something with an entry of the key at `parentPath`.
using Action = HRESULT (*)(const std::wstring& parentPath, const Entry& entry);

HRESULT forEach(const std::wstring& path, const std::vector<Entry>& entries, Action action) {
    for (const Entry& entry : entries)
        if (const HRESULT result = action(path, entry); FAILED(result))
            return result;
    return S_OK;
}

std::wstring join(const std::wstring& path, const std::wstring& name) {
    return path.empty() ? name : path + L'\\' + name;
}

HRESULT write(const std::wstring& parentPath, const Entry& entry) {
    const bool isValue = entry.kind == Entry::Kind::Value;
    const std::wstring path = isValue ? parentPath : join(parentPath, entry.name);
    HRESULT result =
        entry.kind == Entry::Kind::ForceRemoveKey ? RegistryKey::deleteTree(HKEY_CLASSES_ROOT, path) : S_OK;
    RegistryKey key;
    if (SUCCEEDED(result))
        result = key.create(HKEY_CLASSES_ROOT, path);
    if (SUCCEEDED(result) && entry.text)
        result = key.setText(isValue ? entry.name.c_str() : nullptr, *entry.text);
    return FAILED(result) ? result : forEach(path, entry.children, write);
}

HRESULT erase(const std::wstring& parentPath, const Entry& entry) {
    const std::wstring path = join(parentPath, entry.name);
    switch (entry.kind) {
        case Entry::Kind::Value: return S_OK;  // goes with its key
        case Entry::Kind::NoRemoveKey: return forEach(path, entry.children, erase);
        default: return RegistryKey::deleteTree(HKEY_CLASSES_ROOT, path);
    }
}

HRESULT run(std::wstring_view script, const ScriptReplacements& replacements, Action action) {
    try {
        return forEach(L"", Parser(script, replacements).script(), action);
    } catch (const MalformedScript&) {
        return E_INVALIDARG;
    }
}

}  // namespace

HRESULT registerScript(std::wstring_view script, const ScriptReplacements& replacements) {
    return run(script, replacements, write);
}

HRESULT unregisterScript(std::wstring_view script, const ScriptReplacements& replacements) {
    return run(script, replacements, erase);
}

}  // namespace qvapo
