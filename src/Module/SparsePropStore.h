#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Platform/Com/PropVariant.h"

namespace qvapo {

/// A table of property values in memory. Takes no lock.
class SparsePropStore {
public:
    /// Copies the value out; leaves `value` alone and returns false if the key has none.
    bool getProperty(const PROPERTYKEY& key, PROPVARIANT* value) const;
    void setProperty(const PROPERTYKEY& key, const PROPVARIANT& value);

    /// "{{GUID}, id}", as the traces show a key.
    static std::string KeyToString(const PROPERTYKEY& key);

private:
    std::vector<std::pair<PROPERTYKEY, PropVariant>> entries_;
};

}  // namespace qvapo
