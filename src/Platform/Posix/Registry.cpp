/*
 * Holds the registry as three trees of nodes, one for each predefined key. A call splits its path
 * into names, and withNode checks the handle's rights, takes the mutex and passes the live node to
 * the operation. Handles refer to nodes weakly, so deleting a key also ends the handles that are
 * open on it or below it.
 */
#include "Platform/Posix/Registry.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Keys and values that differ only in case are one entry, which keeps the spelling it was first
// stored with.
struct IgnoringCase {
    bool operator()(const std::wstring& a, const std::wstring& b) const {
        return wcscasecmp(a.c_str(), b.c_str()) < 0;
    }
};

struct Value {
    DWORD type = 0;
    std::vector<BYTE> bytes;
};

// Dropping a node from its parent's map releases everything below it.
struct Node {
    std::map<std::wstring, std::shared_ptr<Node>, IgnoringCase> subkeys;
    std::map<std::wstring, Value, IgnoringCase> values;
};

using Path = std::vector<std::wstring>;

}  // namespace

/// An open key. Only its parent owns a node, so the handle of a deleted key expires.
struct RegistryHandle {
    std::weak_ptr<Node> node;
    REGSAM access = KEY_ALL_ACCESS;
};

namespace {

// The order of the members matters: the handle is made from root, so root must be initialised
// first. The hive owns the root, which therefore stays while the handle refers to it weakly.
struct Hive {
    std::shared_ptr<Node> root = std::make_shared<Node>();
    RegistryHandle handle{root};
};

// Guards the nodes of all three trees; the helpers that take a node expect it to be held.
std::mutex treeMutex;
Hive classesRoot, currentUser, localMachine;

Path split(LPCWSTR text) {
    Path path;
    for (std::wstring_view rest = text ? text : L""; !rest.empty();) {
        const size_t length = std::min(rest.find(L'\\'), rest.size());
        if (length > 0)
            path.emplace_back(rest.substr(0, length));
        rest.remove_prefix(std::min(length + 1, rest.size()));
    }
    return path;
}

// With the 32-bit flag, SOFTWARE\X becomes SOFTWARE\WOW6432Node\X. This applies only to paths that
// start at HKEY_LOCAL_MACHINE itself; below another handle the path stays as it is.
Path inView(HKEY parent, Path path, REGSAM access) {
    if (access & KEY_WOW64_32KEY && parent == HKEY_LOCAL_MACHINE && !path.empty() &&
        wcscasecmp(path.front().c_str(), L"SOFTWARE") == 0)
        path.insert(path.begin() + 1, L"WOW6432Node");
    return path;
}

// An empty path returns the starting node, and null means that some name on the way is missing.
std::shared_ptr<Node> descend(std::shared_ptr<Node> node, const Path& path) {
    for (const std::wstring& name : path) {
        const auto subkey = node->subkeys.find(name);
        if (subkey == node->subkeys.end())
            return nullptr;
        node = subkey->second;
    }
    return node;
}

/// Runs an operation on the node of an open key, if the key was opened with the rights it needs.
template <class Operation>
LSTATUS withNode(HKEY key, REGSAM rights, Operation operation) {
    if (!key)
        return ERROR_INVALID_HANDLE;
    // All the needed bits must be present. Rights of 0 let any open key through.
    if ((key->access & rights) != rights)
        return ERROR_ACCESS_DENIED;
    const std::lock_guard lock(treeMutex);
    // The lock fails once the key is deleted. While the operation runs, the pointer keeps the node
    // alive.
    const std::shared_ptr<Node> node = key->node.lock();
    return node ? operation(node) : ERROR_KEY_DELETED;
}

LSTATUS deleteSubkey(const std::shared_ptr<Node>& node, Path path, bool withSubkeys) {
    if (path.empty())
        return ERROR_INVALID_PARAMETER;
    const std::shared_ptr<Node> doomed = descend(node, path);
    if (!doomed)
        return ERROR_FILE_NOT_FOUND;
    if (!withSubkeys && !doomed->subkeys.empty())
        return ERROR_ACCESS_DENIED;
    // The name is copied before pop_back destroys it. What remains is the path of the parent,
    // which must exist, since the full path was just found.
    const std::wstring name = path.back();
    path.pop_back();
    descend(node, path)->subkeys.erase(name);
    return ERROR_SUCCESS;
}

}  // namespace

const HKEY HKEY_CLASSES_ROOT = &classesRoot.handle;
const HKEY HKEY_CURRENT_USER = &currentUser.handle;
const HKEY HKEY_LOCAL_MACHINE = &localMachine.handle;

LSTATUS RegOpenKeyExW(HKEY parent, LPCWSTR path, DWORD, REGSAM access, HKEY* key) {
    *key = nullptr;
    // Opening needs no rights on the parent. The access asked for is stored in the new handle and
    // checked when values are read or written.
    return withNode(parent, 0, [&](const auto& node) {
        const std::shared_ptr<Node> found = descend(node, inView(parent, split(path), access));
        if (!found)
            return ERROR_FILE_NOT_FOUND;
        *key = new RegistryHandle{found, access};
        return ERROR_SUCCESS;
    });
}

LSTATUS RegCreateKeyExW(HKEY parent, LPCWSTR path, DWORD, LPWSTR, DWORD, REGSAM access, SECURITY_ATTRIBUTES*,
                        HKEY* key, DWORD* disposition) {
    *key = nullptr;
    return withNode(parent, 0, [&](std::shared_ptr<Node> node) {
        bool created = false;
        for (const std::wstring& name : inView(parent, split(path), access)) {
            // The subscript inserts a null pointer for a missing name, and that null marks the key
            // as new.
            std::shared_ptr<Node>& subkey = node->subkeys[name];
            // The last name decides. If an earlier key was created, all below it were too; an
            // empty path counts as opened.
            created = !subkey;
            if (created)
                subkey = std::make_shared<Node>();
            node = subkey;
        }
        if (disposition)
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        *key = new RegistryHandle{node, access};
        return ERROR_SUCCESS;
    });
}

LSTATUS RegCloseKey(HKEY key) {
    if (!key)
        return ERROR_INVALID_HANDLE;
    // The predefined handles are members of static hives, so deleting one would free memory that
    // new never gave.
    if (key != HKEY_CLASSES_ROOT && key != HKEY_CURRENT_USER && key != HKEY_LOCAL_MACHINE)
        delete key;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD bytes) {
    return withNode(key, KEY_SET_VALUE, [&](const auto& node) {
        // A null name means the key's unnamed value. The data is copied, and an old value loses
        // its type along with its bytes.
        node->values[name ? name : L""] = {type, {data, data + bytes}};
        return ERROR_SUCCESS;
    });
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* bytes) {
    if (data && !bytes)
        return ERROR_INVALID_PARAMETER;
    return withNode(key, KEY_QUERY_VALUE, [&](const auto& node) {
        const auto entry = node->values.find(name ? name : L"");
        if (entry == node->values.end())
            return ERROR_FILE_NOT_FOUND;
        const Value& value = entry->second;
        if (type)
            *type = value.type;
        // The caller's capacity is swapped for the true size before the check, so a failed call
        // still tells how much is needed. For 8 stored bytes and room for 4, it returns
        // ERROR_MORE_DATA and reports 8. Without a data buffer, this is a plain size query.
        const DWORD capacity = bytes ? std::exchange(*bytes, value.bytes.size()) : 0;
        if (data && capacity < value.bytes.size())
            return ERROR_MORE_DATA;
        if (data)
            std::ranges::copy(value.bytes, data);
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* length, DWORD*, LPWSTR, DWORD*, FILETIME*) {
    return withNode(key, 0, [&](const auto& node) {
        if (index >= node->subkeys.size())
            return ERROR_NO_MORE_ITEMS;
        // The index counts in the map's sorted order, so adding or deleting keys between calls
        // shifts the ones behind.
        const std::wstring& found = std::next(node->subkeys.begin(), index)->first;
        // On entry the length includes room for the terminator, on return it does not: a name of 3
        // characters needs 4 and reports 3.
        if (found.size() >= *length)
            return ERROR_MORE_DATA;
        std::wcscpy(name, found.c_str());
        *length = found.size();
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteKeyW(HKEY parent, LPCWSTR path) {
    return withNode(parent, 0, [&](const auto& node) { return deleteSubkey(node, split(path), false); });
}

LSTATUS RegDeleteTreeW(HKEY parent, LPCWSTR path) {
    return withNode(parent, 0, [&](const auto& node) {
        if (path)
            return deleteSubkey(node, split(path), true);
        *node = {};
        return ERROR_SUCCESS;
    });
}
