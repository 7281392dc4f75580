#include "Module/VirtualPropertyManager.h"

#include <algorithm>
#include <span>

#include "Module/Logger.h"

namespace qvapo {
namespace {

void trace(const char* operation, const char* what, const PROPERTYKEY& key) {
    Logger::Print(Logger::kTrace, "VirtualPropertyManager::%s() - %s: %s\n", operation, what,
                  SparsePropStore::KeyToString(key).c_str());
}

}  // namespace

HRESULT VirtualPropertyManager::RegisterForNotification(UINT count, const PROPERTYKEY* keys,
                                                        IAPOEfxModNotifySink* sink) {
    if (count == 0)
        return S_OK;
    if (!keys || !sink)
        return E_POINTER;
    for (const PROPERTYKEY& key : std::span(keys, count))
        registerKeyForSink(key, sink);
    return S_OK;
}

HRESULT VirtualPropertyManager::UnregisterForNotification(UINT count, const PROPERTYKEY* keys,
                                                          IAPOEfxModNotifySink* sink) {
    if (count == 0)
        return S_OK;
    if (!keys)
        return E_POINTER;
    const ComPtr<IAPOEfxModNotifySink> keepAlive = sink;
    for (const PROPERTYKEY& key : std::span(keys, count))
        unregisterKeyForSink(key, sink);
    return S_OK;
}

void VirtualPropertyManager::registerKeyForSink(const PROPERTYKEY& key, IAPOEfxModNotifySink* sink) {
    Sinks* sinks = sinksOf(key);
    if (!sinks)
        registrations_.emplace_back(key, Sinks{sink});
    else if (std::ranges::count(*sinks, sink, &Sinks::value_type::get) == 0)
        sinks->emplace_back(sink);
    else
        Logger::Print(Logger::kTrace, "VirtualPropertyManager::registerKeyForSink() - already added.\n");
}

void VirtualPropertyManager::unregisterKeyForSink(const PROPERTYKEY& key, IAPOEfxModNotifySink* sink) {
    Sinks* sinks = sinksOf(key);
    if (!sinks || std::erase_if(*sinks, [&](const auto& entry) { return entry.get() == sink; }) == 0)
        Logger::Print(Logger::kTrace, "VirtualPropertyManager::unregisterKeyForSink() - nothing erased.\n");
}

HRESULT VirtualPropertyManager::GetProperty(PROPERTYKEY key, PROPVARIANT* value) {
    trace("GetProperty", "key", key);
    if (!value)
        return E_POINTER;
    if (store_.getProperty(key, value))
        return S_OK;
    trace("GetProperty", "failed to get value for key", key);
    return E_FAIL;
}

void VirtualPropertyManager::setProperty(const PROPERTYKEY& key, const PROPVARIANT& value) {
    trace("setProperty", "key", key);
    store_.setProperty(key, value);
    notifyChanged(key);
}

void VirtualPropertyManager::notifyChanged(const PROPERTYKEY& key) {
    trace("notifyChanged", "key", key);
    const Sinks* registered = sinksOf(key);
    PropVariant value;
    if (!registered || FAILED(GetProperty(key, &value)))
        return;
    for (const auto& sink : Sinks(*registered)) {  // a copy, since a sink may unregister meanwhile
        BOOL stateChanged = FALSE;
        sink->OnPropertyChanged(key, &value, &stateChanged);
    }
}

HRESULT VirtualPropertyManager::GetDirectMode(BOOL* value, BOOL) {
    *value = FALSE;
    return S_OK;
}

HRESULT VirtualPropertyManager::LockFormats(uint32_t inMask, uint32_t inChannels, uint32_t outMask,
                                            uint32_t outChannels) {
    if (outMask != 0)
        lockedMask_ = outMask;
    else if (inMask != 0 && inChannels == outChannels)
        lockedMask_ = inMask;
    return S_OK;
}

VirtualPropertyManager::Sinks* VirtualPropertyManager::sinksOf(const PROPERTYKEY& key) {
    const auto entry = std::ranges::find_if(
        registrations_, [&](const auto& candidate) { return sameKey(candidate.first, key); });
    return entry != registrations_.end() ? &entry->second : nullptr;
}

}  // namespace qvapo
