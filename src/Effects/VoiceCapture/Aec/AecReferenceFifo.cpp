#include "Effects/VoiceCapture/Aec/AecReferenceFifo.h"

namespace qvapo {

AecReferenceFifo& AecReferenceFifo::GetInstance() {
    static AecReferenceFifo instance;
    return instance;
}

void AecReferenceFifo::Configure(uint32_t channels, uint32_t channelMask, uint16_t bitsPerSample,
                                 uint32_t inputRate) {
    const std::lock_guard lock(mutex_);
    format_ = {channels, channelMask, bitsPerSample, inputRate};
    queue_.setInputFormat(running_ ? format_ : ReferenceFormat{});
    if (running_ && isComplete())
        queue_.setOutputRate(outputRate_);
}

void AecReferenceFifo::SetOutputRate(uint32_t rate) {
    const std::lock_guard lock(mutex_);
    outputRate_ = rate;
}

uint32_t AecReferenceFifo::GetInputRate() const {
    const std::lock_guard lock(mutex_);
    return format_.sampleRate;
}

uint32_t AecReferenceFifo::GetOutputRate() const {
    const std::lock_guard lock(mutex_);
    return outputRate_;
}

bool AecReferenceFifo::isComplete() const {
    return format_.channels != 0 && format_.bitsPerSample != 0 && format_.sampleRate != 0 && outputRate_ != 0;
}

void AecReferenceFifo::reserveInput() {
    if (queue_.channels() == 0)
        queue_.setInputFormat(format_);
}

void AecReferenceFifo::Start() {
    const std::lock_guard lock(mutex_);
    if (running_ || !isComplete())
        return;
    reserveInput();
    queue_.setOutputRate(outputRate_);
    running_ = true;
}

void AecReferenceFifo::CreateConverters() {
    const std::lock_guard lock(mutex_);
    if (!isComplete())
        return;
    reserveInput();
    queue_.setOutputRate(outputRate_);
}

void AecReferenceFifo::Stop() {
    const std::lock_guard lock(mutex_);
    running_ = false;
    queue_.setInputFormat({});
}

void AecReferenceFifo::Reset() {
    const std::lock_guard lock(mutex_);
    reserveInput();
    queue_.discardInput();
    queue_.flush();
    running_ = true;
}

HRESULT AecReferenceFifo::WritePlanar(std::span<const float* const> channels, uint32_t frames) {
    if (!running_)
        return S_OK;
    const std::lock_guard lock(mutex_);
    if (channels.size() < format_.channels)
        return E_INVALIDARG;
    queue_.appendPlanar(channels, frames);
    queue_.convert();
    return S_OK;
}

HRESULT AecReferenceFifo::WriteInterleaved(const float* samples, uint32_t channels, uint32_t frames) {
    if (!running_)
        return S_OK;
    const std::lock_guard lock(mutex_);
    if (channels > format_.channels)
        return E_INVALIDARG;
    queue_.appendInterleaved(samples, channels, frames);
    queue_.convert();
    return S_OK;
}

void AecReferenceFifo::Convert() {
    const std::lock_guard lock(mutex_);
    queue_.convert();
}

}  // namespace qvapo
