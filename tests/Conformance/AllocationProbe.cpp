/*
 * Replaces the global operator new and delete, so that they all go through two static functions
 * that count for the calling thread's probe. The constructor puts the probe in a thread-local
 * pointer and the destructor clears it; a thread without one just allocates and frees. Memory from
 * every form comes from posix_memalign, so one free suits them all.
 */
#include "Conformance/AllocationProbe.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace qvapo::test {
namespace {

// Holds one probe per thread: a later one takes over, and the end of either leaves none.
thread_local AllocationProbe* t_probe = nullptr;

}  // namespace

AllocationProbe::AllocationProbe(size_t failing) : failing_(failing) { t_probe = this; }

AllocationProbe::~AllocationProbe() { t_probe = nullptr; }

void* AllocationProbe::allocate(size_t bytes, size_t alignment) {
    if (t_probe) {
        t_probe->bytes_ += bytes;
        // The failing call is counted too: with `failing_` at 2, the third gets null and the
        // fourth succeeds.
        if (t_probe->allocations_++ == t_probe->failing_)
            return nullptr;
    }
    void* memory = nullptr;
    // posix_memalign refuses alignments below a pointer's size, so the 1 that the plain forms pass
    // is raised here.
    return posix_memalign(&memory, std::max(alignment, alignof(std::max_align_t)), bytes) == 0 ? memory
                                                                                               : nullptr;
}

void AllocationProbe::release(void* memory) {
    // Deleting null releases nothing and is not counted.
    if (t_probe && memory)
        ++t_probe->releases_;
    std::free(memory);
}

}  // namespace qvapo::test

using qvapo::test::AllocationProbe;
using std::align_val_t;
using std::nothrow_t;

void* operator new(size_t bytes, align_val_t alignment) {
    if (void* memory = AllocationProbe::allocate(bytes, static_cast<size_t>(alignment)))
        return memory;
    throw std::bad_alloc();
}

// The sanitizers bring their own of every form, so every form is replaced.
void* operator new(size_t bytes) { return operator new (bytes, align_val_t{1}); }
void* operator new[](size_t bytes) { return operator new(bytes); }
void* operator new[](size_t bytes, align_val_t alignment) { return operator new(bytes, alignment); }
void* operator new(size_t bytes, const nothrow_t&) noexcept { return AllocationProbe::allocate(bytes, 1); }
void* operator new[](size_t bytes, const nothrow_t&) noexcept { return AllocationProbe::allocate(bytes, 1); }

void operator delete(void* memory) noexcept { AllocationProbe::release(memory); }
void operator delete(void* memory, size_t) noexcept { AllocationProbe::release(memory); }
void operator delete(void* memory, align_val_t) noexcept { AllocationProbe::release(memory); }
void operator delete(void* memory, size_t, align_val_t) noexcept { AllocationProbe::release(memory); }
void operator delete[](void* memory) noexcept { AllocationProbe::release(memory); }
void operator delete[](void* memory, size_t) noexcept { AllocationProbe::release(memory); }
void operator delete[](void* memory, align_val_t) noexcept { AllocationProbe::release(memory); }
void operator delete[](void* memory, size_t, align_val_t) noexcept { AllocationProbe::release(memory); }
