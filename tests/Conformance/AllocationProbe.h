#pragma once

#include <cstddef>
#include <cstdint>

namespace qvapo::test {

/// Watches operator new and delete on the calling thread while it lives, and can make one allocation fail.
class AllocationProbe {
public:
    /// The allocation with this number, counted from 0, fails.
    explicit AllocationProbe(size_t failing = SIZE_MAX);
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    size_t allocations() const { return allocations_; }
    size_t releases() const { return releases_; }

    /// The bytes asked for, whether or not they were released again.
    size_t bytes() const { return bytes_; }

    /// For the replaced operators. Null if the allocation is to fail.
    static void* allocate(size_t bytes, size_t alignment);
    static void release(void* memory);

private:
    size_t failing_;
    size_t allocations_ = 0;
    size_t releases_ = 0;
    size_t bytes_ = 0;
};

}  // namespace qvapo::test
