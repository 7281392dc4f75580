#pragma once

#include <gtest/gtest.h>

#include "Module/PropertyInterfaces.h"

namespace qvapo::test {

/// A property manager that a module hands null pointers answers E_POINTER and registers nothing, unless the
/// list is empty, which it takes at once. `key` has a value, so that a read would write it.
inline void expectRefusesNullPointers(IAPOPropertyMgr& manager, const PROPERTYKEY& key,
                                      IAPOEfxModNotifySink* sink) {
    EXPECT_EQ(manager.GetProperty(key, nullptr), E_POINTER);
    EXPECT_EQ(manager.RegisterForNotification(1, nullptr, sink), E_POINTER);
    EXPECT_EQ(manager.RegisterForNotification(1, &key, nullptr), E_POINTER);
    EXPECT_EQ(manager.UnregisterForNotification(1, nullptr, sink), E_POINTER);
    EXPECT_EQ(manager.RegisterForNotification(0, nullptr, sink), S_OK) << "an empty list";
    EXPECT_EQ(manager.RegisterForNotification(0, nullptr, nullptr), S_OK) << "an empty list, without a sink";
    EXPECT_EQ(manager.UnregisterForNotification(0, nullptr, nullptr), S_OK);
}

}  // namespace qvapo::test
