#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>

namespace qvapo {

/// Zeroed samples that start on a 16-byte boundary.
class AlignedSamples {
public:
    /// False, and empty, for no samples or without enough memory.
    bool allocate(size_t count) {
        release();
        if (count == 0 || count > PTRDIFF_MAX / sizeof(float) - kSlack)
            return false;
        storage_.reset(new (std::nothrow) float[count + kSlack]());
        if (!storage_)
            return false;
        const size_t misalignment = reinterpret_cast<uintptr_t>(storage_.get()) / sizeof(float) % kSlack;
        samples_ = {storage_.get() + (kSlack - misalignment) % kSlack, count};
        return true;
    }

    void release() { *this = {}; }

    std::span<float> samples() const { return samples_; }
    explicit operator bool() const { return storage_ != nullptr; }

private:
    static constexpr size_t kSlack = 4;

    std::unique_ptr<float[]> storage_;
    std::span<float> samples_;
};

/// Deals out the network's one block of memory, and numbers its components in the order in which they
/// cross-fade. The network is laid out twice: without memory, to learn the size, and then for real.
class ReverbLayout {
public:
    ReverbLayout() = default;

    /// The memory is zeroed already.
    explicit ReverbLayout(std::span<float> memory) : memory_(memory) {}

    /// Null while there is no memory.
    float* take(uint32_t samples) {
        float* const slice = memory_.empty() ? nullptr : memory_.subspan(size_, samples).data();
        size_ += samples;
        return slice;
    }

    int nextComponent() { return components_++; }

    size_t size() const { return size_; }
    int components() const { return components_; }

private:
    std::span<float> memory_;
    size_t size_ = 0;
    int components_ = 0;
};

}  // namespace qvapo
