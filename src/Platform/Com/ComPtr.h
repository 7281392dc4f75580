#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <utility>

#include "Platform/Com/Guid.h"

namespace qvapo {

/// A counted reference to a COM object.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}

    /// Takes a reference of its own.
    ComPtr(T* object) : object_(object) {
        if (object_)
            object_->AddRef();
    }

    ComPtr(const ComPtr& other) : ComPtr(other.object_) {}
    ComPtr(ComPtr&& other) noexcept : object_(other.detach()) {}

    template <class U>
    requires std::convertible_to<U*, T*> ComPtr(ComPtr<U> other) : object_(other.detach()) {}

    ~ComPtr() { reset(); }

    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    /// Takes over a reference that the caller holds.
    static ComPtr adopt(T* object) {
        ComPtr result;
        result.object_ = object;
        return result;
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    bool operator==(const ComPtr&) const = default;

    void reset() {
        if (T* object = detach())
            object->Release();
    }

    /// Hands the reference to the caller.
    [[nodiscard]] T* detach() { return std::exchange(object_, nullptr); }

    /// Releases the object and gives the address for a call to store a new reference at.
    T** put() {
        reset();
        return &object_;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

    /// Another interface of the same object; null if it has none or this pointer is null.
    template <class Interface>
    ComPtr<Interface> as() const {
        void* found = nullptr;
        if (!object_ || FAILED(object_->QueryInterface(iidOf<Interface>(), &found)))
            return nullptr;
        return ComPtr<Interface>::adopt(static_cast<Interface*>(found));
    }

private:
    T* object_ = nullptr;
};

struct CoTaskMemDeleter {
    void operator()(void* memory) const { CoTaskMemFree(memory); }
};

/// Memory from the COM task allocator, as interfaces hand it across.
template <class T>
using CoTaskMemPtr = std::unique_ptr<T, CoTaskMemDeleter>;

}  // namespace qvapo
