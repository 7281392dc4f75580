#pragma once

// The basic Windows and COM types and calls: the compiler's own on Windows, ours on Linux.

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <propidl.h>
#include <wtypes.h>
// clang-format on
#else
#include "Platform/Posix/ClassTable.h"
#include "Platform/Posix/Handles.h"
#include "Platform/Posix/Registry.h"
#include "Platform/Posix/Types.h"
#include "Platform/Posix/Variant.h"
#endif
