#pragma once

#include <functional>
#include <vector>

#include "Engine/ClassRegistration.h"
#include "Module/External/ExternalProcessor.h"
#include "Platform/Com/ComObject.h"

namespace qvapo::test {

/// An external encoder or upmixer that notes what it is told. It counts as installed while it lives.
class RecordingProcessor final : public ComObject<IExternalProcessor> {
public:
    /// The flag and the value of an initialisation.
    using Start = std::pair<BOOL, void*>;

    RecordingProcessor(const CLSID& clsid, const IID& iid)
        : iid_(iid), registration_(clsid, [this] { return ComPtr(this); }) {}

    HRESULT Initialize(BOOL flag, UINT32, void* value) override {
        starts.emplace_back(flag, value);
        return result;
    }

    HRESULT SetFormats(const UNCOMPRESSEDAUDIOFORMAT* input, const UNCOMPRESSEDAUDIOFORMAT* output) override {
        formats.insert(formats.end(), {*input, *output});
        return result;
    }

    HRESULT Process(FLOAT32* input, void* output, UINT32 frames) override {
        framesProcessed += frames;
        if (process)
            process(input, output, frames);
        return S_OK;
    }

    HRESULT result = S_OK;  ///< of Initialize and SetFormats
    std::function<void(const float* input, void* output, uint32_t frames)> process;

    std::vector<Start> starts;
    std::vector<UNCOMPRESSEDAUDIOFORMAT> formats;  ///< input, output, input ...
    size_t framesProcessed = 0;

private:
    void* findInterface(REFIID iid) override {
        return iid == iid_ ? static_cast<IExternalProcessor*>(this) : ComDerived::findInterface(iid);
    }

    const IID iid_;
    const engine::ClassRegistration registration_;
};

inline ComPtr<RecordingProcessor> installDolbyEncoder() {
    return makeCom<RecordingProcessor>(CLSID_DolbyDigitalLive, IID_DolbyDigitalLive);
}

inline ComPtr<RecordingProcessor> installDtsEncoder() {
    return makeCom<RecordingProcessor>(CLSID_DTSInteractive, IID_DTSInteractive);
}

/// In place of encoding: the front pair of 5.1 as 16-bit words.
inline void packFrontPair(const float* input, void* output, uint32_t frames) {
    for (size_t word = 0; word < size_t{2} * frames; ++word) {
        const float sample = input[word / 2 * 6 + word % 2];
        static_cast<int16_t*>(output)[word] =
            sample > -1 && sample < 1 ? static_cast<int16_t>(sample * 32767) : 0;
    }
}

}  // namespace qvapo::test
