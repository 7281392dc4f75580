/*
 * Opens and closes a frequency-domain section. The forward module turns samples into spectra
 * inside the caller's buffer; the inverse one pulls the section into a work buffer of its own and
 * writes samples back to the caller. Both share the setup of the channel states and the walk over
 * whole hops, and both depend on the same switches, so that they go on and off together.
 */
#include "Effects/VoiceCapture/StftEfxMods.h"

#include <algorithm>

#include "DSP/Primitives/Fft.h"

namespace qvapo {

// The container asks for the block size before the rate is final, so it is a multiple of every hop.
CTransformEfxMod::CTransformEfxMod(Init init)
    : CSettingsEfxMod({.blockSize = kMaxVoiceFftSize, .formats = Formats::PlanarFloat}), init_(init) {
    bind(switches_);
    watch(PKEY_QV_STFT_1);
    dsp_fft_init_tables();
}

HRESULT CTransformEfxMod::initialize() {
    windowed_ = !read(PKEY_QV_STFT_2, false);
    return S_OK;
}

HRESULT CTransformEfxMod::reserve() {
    const uint32_t fftSize = voiceFftSize(inFormat_.sampleRate);
    // Every size but the longest takes the shorter window. The hop is half a frame, so a size of
    // 512 advances by 256.
    const dsp_window* window = fftSize == kMaxVoiceFftSize ? &kCosineWindow1024 : &kCosineWindow512;
    hop_ = fftSize / 2;
    channels_.assign(inFormat_.channelCount, {});
    // Each state is handed a pointer to its channel's history, so the list must have its final
    // size before this loop. The scratch memory is shared, which works because the channels are
    // transformed one after another.
    for (Channel& channel : channels_)
        init_(channel.state, scratch_.data(),
              {fftSize, windowed_ ? window : nullptr, channel.history.data()});
    return S_OK;
}

void CTransformEfxMod::clearAudio() {
    for (Channel& channel : channels_)
        channel.history.fill(0);
}

// One live switch is enough to keep the transform running.
bool CTransformEfxMod::isProcessing() const { return std::ranges::any_of(switches_, &Setting<bool>::live); }

template <class Transform>
void CTransformEfxMod::forEachHop(const EfxBuffer& spectra, uint32_t frames, Transform transform) {
    auto channel = channels_.begin();
    forEachChannel(spectra, [&](size_t slot, float*) {
        // States are matched to the slots that have a second plane, in order. The end test stops a
        // slot beyond the channel count from using a state that does not exist.
        if (!spectra.aux[slot] || channel == channels_.end())
            return;
        // With 1024 frames and a hop of 256 the offsets are 0, 256, 512 and 768. A remainder
        // shorter than a hop is not transformed.
        for (uint32_t offset = 0; offset + hop_ <= frames; offset += hop_)
            transform(channel->state, slot, offset);
        ++channel;
    });
}

HRESULT CSTFTEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    const HRESULT result = pull(frames, buffer);
    if (FAILED(result) || !isProcessing())
        return result;
    forEachHop(buffer, frames, [&](stft_state& state, size_t slot, uint32_t offset) {
        float* const samples = buffer.data[slot] + offset;
        // The real parts overwrite the samples, and the imaginary parts go to the second plane.
        stft_process(state, samples, samples, buffer.aux[slot] + offset);
    });
    return result;
}

HRESULT CISTFTEfxMod::reserve() {
    section_ = WorkBuffer(CopyFormatFillMask(inFormat_, outFormat_),
                          {.frames = frameCount_, .bandFrames = frameCount_, .auxFrames = frameCount_});
    // CSpectralEfxMod skips a block that has no second plane at position 0, so a single channel
    // has to be found there too.
    if (inFormat_.channelCount == 1)
        repeatAtPositionZero(section_.descriptor());
    return CTransformEfxMod::reserve();
}

void CISTFTEfxMod::release() {
    section_ = {};
    CTransformEfxMod::release();
}

HRESULT CISTFTEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    if (!isProcessing())
        return pull(frames, buffer);
    if (frames > section_.capacity())
        return E_FAIL;

    // The pull is given the caller's buffer as well, so its frame count is saved and put back. It
    // grows by frames only on success: 0 before and 512 pulled gives 512, while a failure leaves
    // 0.
    const uint32_t framesBefore = buffer.frames;
    section_.clear();
    const HRESULT result = pullInto(section_, frames, buffer);
    const EfxBuffer& spectra = section_.descriptor();
    buffer.frames = framesBefore;
    if (SUCCEEDED(result)) {
        forEachHop(spectra, frames, [&](stft_state& state, size_t slot, uint32_t offset) {
            if (float* const out = buffer.data[slot])
                istft_process(state, spectra.data[slot] + offset, spectra.aux[slot] + offset, out + offset);
        });
        buffer.frames += frames;
    }
    CopyHighRateChannels(buffer, spectra, frames, inFormat_.sampleRate);
    return result;
}

}  // namespace qvapo
