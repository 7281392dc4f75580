#pragma once

#include <cstddef>

namespace qvapo {

/// Whether this process may write all of an array that a caller in it has handed over. True for no
/// elements. Changes nothing.
bool isWritableArray(void* elements, size_t count, size_t elementBytes);

}  // namespace qvapo
