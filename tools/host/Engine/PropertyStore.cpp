/*
 * Keeps properties in a vector in the order of writing, with at most one entry per key. The COM
 * methods and the C++ ones share the same data under one mutex.
 */
#include "Engine/PropertyStore.h"

#include <algorithm>

#include "Engine/HandOut.h"

namespace qvapo::engine {
namespace {

// The predicate refers to `key` and must not outlive it.
auto hasKey(const PROPERTYKEY& key) {
    return [&key](const Property& property) { return sameKey(property.key, key); };
}

}  // namespace

PropVariant PropertyStore::read(const PROPERTYKEY& key) const {
    const std::lock_guard lock(mutex_);
    const auto found = std::ranges::find_if(properties_, hasKey(key));
    return found == properties_.end() ? PropVariant() : found->value;
}

void PropertyStore::write(const PROPERTYKEY& key, const PROPVARIANT& value) {
    const std::lock_guard lock(mutex_);
    // Rewriting a key moves it to the end: after A and B, writing A gives B, A, so indexes for
    // `GetAt` shift. Writing VT_EMPTY just removes the key.
    std::erase_if(properties_, hasKey(key));
    if (value.vt != VT_EMPTY)
        properties_.push_back({key, PropVariant(value)});
}

void PropertyStore::clear() {
    const std::lock_guard lock(mutex_);
    properties_.clear();
}

HRESULT PropertyStore::GetCount(DWORD* count) {
    const std::lock_guard lock(mutex_);
    return handOut(static_cast<DWORD>(properties_.size()), count);
}

HRESULT PropertyStore::GetAt(DWORD index, PROPERTYKEY* key) {
    const std::lock_guard lock(mutex_);
    return index < properties_.size() ? handOut(properties_[index].key, key) : E_INVALIDARG;
}

HRESULT PropertyStore::GetValue(REFPROPERTYKEY key, PROPVARIANT* value) {
    // `detach` passes ownership to the caller, who clears the value. The null check comes first,
    // since a detached value with nowhere to go would leak.
    return value ? guarded([&] { return handOut(read(key).detach(), value); }) : E_POINTER;
}

HRESULT PropertyStore::SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) {
    return guarded([&] {
        write(key, value);
        return S_OK;
    });
}

}  // namespace qvapo::engine
