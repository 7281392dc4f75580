#pragma once

#include "Module/SettingsEfxMod.h"
#include "Module/WaveFile/WaveFile.h"

namespace qvapo {

/// A wave file that is read from its start to its end.
class WaveFileReader {
public:
    /// Does nothing while a file is open. True if one is open afterwards.
    bool Open(const std::filesystem::path& path);

    /// Leaves the buffers alone unless there is one for each channel of a file that has frames left.
    void Read(std::span<float* const> buffers, uint32_t frames);

    void Close() { WaveFileClose(wave_); }

    uint32_t GetSampleRate() const { return wave_.format.sampleRate; }
    uint32_t GetChannels() const { return wave_.format.channels; }

private:
    WaveFile wave_;
};

/// A diagnostic source: while it is on, it plays a wave file and does not pull its upstream. A file that is
/// missing, has ended or has another format gives silence. Reads the file on the processing thread.
class DataInjectEfxMod final : public CSettingsEfxMod {
public:
    DataInjectEfxMod();

    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

private:
    HRESULT initialize() override;
    void start() override;
    void release() override { reader_.Close(); }

    std::wstring path_;
    WaveFileReader reader_;
};

}  // namespace qvapo
