/*
 * Lays out audio formats and buffer records as plain data; packing and alignment are part of their
 * binary form.
 */
#pragma once

// Wave formats and the audio engine's buffer records on Linux.

#include "Platform/Posix/Types.h"

using HNSTIME = LONGLONG;
using FLOAT32 = float;

inline constexpr WORD WAVE_FORMAT_PCM = 0x1;
inline constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 0x3;
inline constexpr WORD WAVE_FORMAT_DOLBY_AC3_SPDIF = 0x92;
inline constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

#pragma pack(push, 1)

// Packing makes this 18 bytes; natural alignment would round it up to 20.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    // Counts the bytes that follow this structure. For WAVEFORMATEXTENSIBLE that is 2 + 4 + 16 =
    // 22, which makes 40 in all.
    WORD cbSize;
};

struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    union {
        WORD wValidBitsPerSample;
    } Samples;
    DWORD dwChannelMask;
    GUID SubFormat;
};

#pragma pack(pop)

// Four 4-byte fields and three GUIDs make 64 bytes, already a multiple of the alignment.
struct alignas(8) KSDATAFORMAT {
    ULONG FormatSize;
    ULONG Flags;
    ULONG SampleSize;
    ULONG Reserved;
    GUID MajorFormat;
    GUID SubFormat;
    GUID Specifier;
};

enum APO_BUFFER_FLAGS : int32_t { BUFFER_INVALID, BUFFER_VALID, BUFFER_SILENT };

struct APO_CONNECTION_PROPERTY {
    UINT_PTR pBuffer;
    UINT32 u32ValidFrameCount;
    APO_BUFFER_FLAGS u32BufferFlags;
    UINT32 u32Signature;
};
