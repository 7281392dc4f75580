/*
 * Keeps events and memory mappings in one process-wide table and hands out numbers as handles.
 * Handles and views hold shared ownership of an object, while names only observe it, so an object
 * goes when its last owner does. Functions that touch the table take its mutex first, and failures
 * leave their reason in a last error that each thread has for itself.
 */
#include "Platform/Posix/Handles.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Object {
    virtual ~Object() = default;
};

// Both flags are read and written under the table's mutex, which is also the one that waiters pass
// to the condition variable.
struct Event : Object {
    bool manualReset = false;
    bool signalled = false;
    std::condition_variable changed;
};

// The bytes are sized once, before the mapping is shared. Resizing them later could move the
// memory under existing views.
struct Mapping : Object {
    std::vector<BYTE> bytes;
};

/// Every object of the process. One mutex guards the tables and the objects alike.
struct ObjectTable {
    std::mutex mutex;
    std::map<HANDLE, std::shared_ptr<Object>> handles;
    // Weak, so a name does not keep its mapping alive. The transparent comparison lets a lookup
    // use a string view without building a string.
    std::map<std::wstring, std::weak_ptr<Mapping>, std::less<>> mappingNames;
    // A multimap, because the same address can be mapped several times and each mapping needs its
    // own unmap.
    std::multimap<const void*, std::shared_ptr<Mapping>> views;
    uintptr_t lastHandle = 0;

    /// A handle value is never used twice, so a stale one always fails.
    HANDLE open(std::shared_ptr<Object> object) {
        // The count is raised before use, so the first handle is 1 and none is null. The caller
        // holds the mutex.
        const auto handle = reinterpret_cast<HANDLE>(++lastHandle);
        handles.emplace(handle, std::move(object));
        return handle;
    }

    template <class Kind>
    std::shared_ptr<Kind> find(HANDLE handle) const {
        const auto entry = handles.find(handle);
        // The cast makes a handle of the wrong kind fail like an unknown one: a mapping's handle
        // finds no Event.
        return entry == handles.end() ? nullptr : std::dynamic_pointer_cast<Kind>(entry->second);
    }

    std::shared_ptr<Mapping> findMapping(LPCWSTR name) const {
        const auto entry = name ? mappingNames.find(std::wstring_view(name)) : mappingNames.end();
        // The lock yields null once the mapping has died, even though its name is still listed.
        return entry == mappingNames.end() ? nullptr : entry->second.lock();
    }
};

ObjectTable table;
thread_local DWORD lastError = ERROR_SUCCESS;

template <class Result>
Result failWith(DWORD error, Result result) {
    lastError = error;
    return result;
}

BOOL setEventState(HANDLE handle, bool signalled) {
    const std::lock_guard lock(table.mutex);
    const auto event = table.find<Event>(handle);
    if (!event)
        return failWith(ERROR_INVALID_HANDLE, FALSE);
    event->signalled = signalled;
    // All waiters wake and test the flag again under the mutex. With an automatic event the first
    // to run clears it, and the others go back to waiting.
    event->changed.notify_all();
    return TRUE;
}

// The high half is widened before the shift: 1 and 0 give 4294967296.
uint64_t join(DWORD high, DWORD low) { return uint64_t{high} << 32 | low; }

}  // namespace

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD error) { lastError = error; }

BOOL DuplicateHandle(HANDLE, HANDLE source, HANDLE, HANDLE* target, DWORD, BOOL, DWORD) {
    const std::lock_guard lock(table.mutex);
    // Looking for the base type accepts any kind of object. The new handle shares the object, and
    // each of the two must be closed.
    const auto object = table.find<Object>(source);
    *target = object ? table.open(object) : nullptr;
    return object ? TRUE : failWith(ERROR_INVALID_HANDLE, FALSE);
}

BOOL CloseHandle(HANDLE handle) {
    const std::lock_guard lock(table.mutex);
    return table.handles.erase(handle) ? TRUE : failWith(ERROR_INVALID_HANDLE, FALSE);
}

HANDLE CreateEventW(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL signalled, LPCWSTR name) {
    if (name)
        return failWith(ERROR_NOT_SUPPORTED, nullptr);
    const auto event = std::make_shared<Event>();
    event->manualReset = manualReset;
    event->signalled = signalled;
    const std::lock_guard lock(table.mutex);
    return table.open(event);
}

BOOL SetEvent(HANDLE event) { return setEventState(event, true); }

BOOL ResetEvent(HANDLE event) { return setEventState(event, false); }

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    std::unique_lock lock(table.mutex);
    // This shared pointer keeps the event alive if its handle is closed during the wait, when the
    // mutex is released.
    const auto event = table.find<Event>(handle);
    if (!event)
        return failWith(ERROR_INVALID_HANDLE, WAIT_FAILED);
    const auto isSignalled = [&] { return event->signalled; };
    if (milliseconds == INFINITE)
        event->changed.wait(lock, isSignalled);
    else if (!event->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), isSignalled))
        return WAIT_TIMEOUT;
    // A manual event stays signalled for the other waiters; an automatic one is used up by this
    // wait.
    event->signalled = event->manualReset;
    return WAIT_OBJECT_0;
}

HANDLE CreateFileMappingW(HANDLE file, SECURITY_ATTRIBUTES*, DWORD, DWORD sizeHigh, DWORD sizeLow,
                          LPCWSTR name) {
    if (file != INVALID_HANDLE_VALUE || join(sizeHigh, sizeLow) == 0)
        return failWith(ERROR_INVALID_PARAMETER, nullptr);
    const std::lock_guard lock(table.mutex);
    auto mapping = table.findMapping(name);
    // Set on success too, since this is how a caller tells a new mapping from an existing one. An
    // existing mapping keeps its size, whatever size was asked for.
    lastError = mapping ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    if (!mapping) {
        mapping = std::make_shared<Mapping>();
        mapping->bytes.resize(join(sizeHigh, sizeLow));
        if (name)
            table.mappingNames[name] = mapping;
    }
    return table.open(mapping);
}

HANDLE OpenFileMappingW(DWORD, BOOL, LPCWSTR name) {
    const std::lock_guard lock(table.mutex);
    const auto mapping = table.findMapping(name);
    return mapping ? table.open(mapping) : failWith(ERROR_FILE_NOT_FOUND, nullptr);
}

void* MapViewOfFile(HANDLE handle, DWORD, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
    const std::lock_guard lock(table.mutex);
    const auto mapping = table.find<Mapping>(handle);
    if (!mapping)
        return failWith(ERROR_INVALID_HANDLE, nullptr);
    const uint64_t offset = join(offsetHigh, offsetLow);
    // Subtracting avoids the overflow that offset + bytes could have. Of 100 bytes, a view at 60
    // may take 40 at most.
    if (offset >= mapping->bytes.size() || bytes > mapping->bytes.size() - offset)
        return failWith(ERROR_ACCESS_DENIED, nullptr);
    void* view = &mapping->bytes[offset];
    table.views.emplace(view, mapping);
    return view;
}

BOOL UnmapViewOfFile(const void* view) {
    const std::lock_guard lock(table.mutex);
    const auto entry = table.views.find(view);
    if (entry == table.views.end())
        return failWith(ERROR_INVALID_ADDRESS, FALSE);
    // Removes a single entry, so other views at the same address keep their hold on the mapping.
    table.views.erase(entry);
    return TRUE;
}

DWORD GetTickCount() {
    const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits. Unsigned differences survive the wrap: 5 - 0xFFFFFFFB is 10.
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}
