#include "Effects/Utility/DataInjectEfxMod.h"

#include "Effects/Utility/FileChannels.h"
#include "Module/Keys/UtilityKeys.h"
#include "Platform/DebugOutput.h"

namespace qvapo {

bool WaveFileReader::Open(const std::filesystem::path& path) {
    if (!wave_.file && WaveFileOpenRead(path, wave_) != WaveError::None)
        Close();
    return wave_.file != nullptr;
}

void WaveFileReader::Read(std::span<float* const> buffers, uint32_t frames) {
    if (wave_.file && buffers.size() == GetChannels() && !WaveFileAtEnd(wave_))
        WaveFileReadBounded(wave_, buffers, frames);  // what it plays enters the chain here
}

DataInjectEfxMod::DataInjectEfxMod() : CSettingsEfxMod({.formats = Formats::PlanarFloat}) {
    bindEnable(PKEY_QV_DataInject_1);
    watch(kDataInjectPathKey);
}

HRESULT DataInjectEfxMod::initialize() {
    writeToDebugger("DataInjectEfxMod::Init\n");
    path_ = read(kDataInjectPathKey, path_);
    return S_OK;
}

void DataInjectEfxMod::start() {
    if (path_.empty() || !reader_.Open(toPath(path_)))
        return;
    if (reader_.GetChannels() != outFormat_.channelCount || reader_.GetSampleRate() != outFormat_.sampleRate)
        reader_.Close();
}

HRESULT DataInjectEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    if (!active())
        return pull(frames, buffer);

    const FileChannels channels(buffer, outFormat_);
    if (channels.buffers().empty())
        return E_INVALIDARG;
    FillChannels(channels.buffers(), frames, 0.0f);
    reader_.Read(channels.buffers(), frames);
    buffer.frames = frames;
    return S_OK;
}

}  // namespace qvapo
