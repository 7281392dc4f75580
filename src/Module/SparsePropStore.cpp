#include "Module/SparsePropStore.h"

#include <algorithm>

#include "Module/Logger.h"

namespace qvapo {
namespace {

auto findEntry(auto& entries, const PROPERTYKEY& key) {
    return std::ranges::find_if(entries, [&](const auto& entry) { return sameKey(entry.first, key); });
}

}  // namespace

bool SparsePropStore::getProperty(const PROPERTYKEY& key, PROPVARIANT* value) const {
    Logger::Print(Logger::kTrace, "SparsePropStore::getProperty() - key: %s\n", KeyToString(key).c_str());
    const auto entry = findEntry(entries_, key);
    if (entry != entries_.end())
        *value = PropVariant(entry->second).detach();
    return entry != entries_.end();
}

void SparsePropStore::setProperty(const PROPERTYKEY& key, const PROPVARIANT& value) {
    Logger::Print(Logger::kTrace, "SparsePropStore::setProperty() - key: %s\n", KeyToString(key).c_str());
    if (const auto entry = findEntry(entries_, key); entry != entries_.end())
        entry->second = PropVariant(value);
    else
        entries_.emplace_back(key, PropVariant(value));
}

std::string SparsePropStore::KeyToString(const PROPERTYKEY& key) {
    return '{' + guidToString(key.fmtid) + ", " + std::to_string(static_cast<int32_t>(key.pid)) + '}';
}

}  // namespace qvapo
