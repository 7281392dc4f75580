#pragma once

#include <mutex>
#include <vector>

#include "Module/PropertyInterfaces.h"

namespace qvapo {

/// The switches of the voice modules whose processing depends on the sample rate. Each such module
/// adds its key when it is constructed; the rate converters of a capture chain follow the listed
/// switches, so that the chain runs at the voice rate only while some module needs it.
///
/// Any thread but the processing thread: every operation takes the list's lock.
class VoiceModuleKeyList {
public:
    /// The one list of the process.
    static VoiceModuleKeyList& GetInstance();

    /// A copy of the keys, in the order in which they were first added.
    std::vector<PROPERTYKEY> Get() const;

    /// Appends the key unless it is listed. May throw std::bad_alloc.
    void Add(const PROPERTYKEY& key);

    /// The index of the key, or -1.
    int Find(const PROPERTYKEY& key) const;

    /// The key stays listed: other modules, in this container or another, may share it.
    void Remove(const PROPERTYKEY&) {}

    /// Whether any listed switch is on. A value that is missing or no boolean counts as off.
    bool anySwitchOn(IAPOPropertyMgr& properties) const;

private:
    int indexOf(const PROPERTYKEY& key) const;

    mutable std::mutex mutex_;
    std::vector<PROPERTYKEY> keys_;
};

}  // namespace qvapo
