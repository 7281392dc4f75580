#pragma once

// Audio streams on an endpoint (WASAPI): the compiler's own on Windows, ours on Linux.

#include "Platform/Audio.h"

#ifdef _WIN32
#include <audioclient.h>
#else
#include "Platform/Posix/AudioClient.h"
#endif
