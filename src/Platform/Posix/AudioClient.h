#pragma once

// The interfaces of a capture stream on Linux. Whoever plays the audio engine's part implements them.

#include "Platform/Com/Guid.h"
#include "Platform/Posix/WaveFormats.h"

using REFERENCE_TIME = LONGLONG;  ///< in units of 100 ns

enum AUDCLNT_SHAREMODE : int32_t { AUDCLNT_SHAREMODE_SHARED, AUDCLNT_SHAREMODE_EXCLUSIVE };

inline constexpr DWORD AUDCLNT_STREAMFLAGS_LOOPBACK = 0x00020000;
inline constexpr DWORD AUDCLNT_BUFFERFLAGS_SILENT = 0x2;

struct IAudioClient : IUnknown {
    static constexpr IID kIid = qvapo::makeGuid("{1CB9AD4C-DBFA-4C32-B178-C2F568A703B2}");

    virtual HRESULT Initialize(AUDCLNT_SHAREMODE mode, DWORD flags, REFERENCE_TIME bufferDuration,
                               REFERENCE_TIME period, const WAVEFORMATEX* format, const GUID* session) = 0;
    virtual HRESULT GetBufferSize(UINT32* frames) = 0;
    virtual HRESULT GetStreamLatency(REFERENCE_TIME* latency) = 0;
    virtual HRESULT GetCurrentPadding(UINT32* frames) = 0;
    virtual HRESULT IsFormatSupported(AUDCLNT_SHAREMODE mode, const WAVEFORMATEX* format,
                                      WAVEFORMATEX** closest) = 0;
    virtual HRESULT GetMixFormat(WAVEFORMATEX** format) = 0;
    virtual HRESULT GetDevicePeriod(REFERENCE_TIME* usual, REFERENCE_TIME* shortest) = 0;
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT SetEventHandle(HANDLE event) = 0;
    virtual HRESULT GetService(REFIID iid, void** service) = 0;
};

struct IAudioCaptureClient : IUnknown {
    static constexpr IID kIid = qvapo::makeGuid("{C8ADBD64-E71E-48A0-A4DE-185C395CD317}");

    virtual HRESULT GetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64* devicePosition,
                              UINT64* counterPosition) = 0;
    virtual HRESULT ReleaseBuffer(UINT32 frames) = 0;
    virtual HRESULT GetNextPacketSize(UINT32* frames) = 0;
};
