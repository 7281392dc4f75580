#pragma once

// In the DLL, the operations that the audio engine calls on its real-time thread, and the constants
// that belong to them, have sections of their own, which can be kept resident.

#ifdef _WIN32
#define QVAPO_RT_CODE __attribute__((section("RT_CODE")))
#define QVAPO_RT_CONST __attribute__((section("RT_CONST")))
#else
#define QVAPO_RT_CODE
#define QVAPO_RT_CONST
#endif
