#include "Module/VoiceModuleKeyList.h"

#include <algorithm>

#include "Module/PropertyValues.h"

namespace qvapo {

VoiceModuleKeyList& VoiceModuleKeyList::GetInstance() {
    static VoiceModuleKeyList instance;
    return instance;
}

std::vector<PROPERTYKEY> VoiceModuleKeyList::Get() const {
    const std::lock_guard lock(mutex_);
    return keys_;
}

void VoiceModuleKeyList::Add(const PROPERTYKEY& key) {
    const std::lock_guard lock(mutex_);
    if (indexOf(key) < 0)
        keys_.push_back(key);
}

int VoiceModuleKeyList::Find(const PROPERTYKEY& key) const {
    const std::lock_guard lock(mutex_);
    return indexOf(key);
}

bool VoiceModuleKeyList::anySwitchOn(IAPOPropertyMgr& properties) const {
    // Walks a copy, so that the list's lock is never held around the property manager's.
    return std::ranges::any_of(Get(), [&](const PROPERTYKEY& key) {
        const std::optional<PropVariant> value = readVariant(properties, key);
        return value && valueOf<bool>(*value).value_or(false);
    });
}

int VoiceModuleKeyList::indexOf(const PROPERTYKEY& key) const {
    const auto found = std::ranges::find_if(keys_, [&](const auto& listed) { return sameKey(listed, key); });
    return found == keys_.end() ? -1 : static_cast<int>(found - keys_.begin());
}

}  // namespace qvapo
