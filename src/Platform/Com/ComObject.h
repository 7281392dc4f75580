#pragma once

#include <atomic>
#include <new>
#include <utility>

#include "Platform/Com/ComPtr.h"

namespace qvapo {

/// What keeps the DLL loaded: one count for each living object and each lock of a class object.
inline std::atomic<long> moduleLockCount{0};

/// The reference count below every COM object of ours. An object starts with one reference.
class ComRoot {
public:
    ComRoot(const ComRoot&) = delete;
    ComRoot& operator=(const ComRoot&) = delete;

protected:
    ComRoot() { ++moduleLockCount; }
    virtual ~ComRoot() { --moduleLockCount; }

    /// The interface with this identifier, uncounted; null if the object has none.
    virtual void* findInterface(REFIID) { return nullptr; }

    ULONG addReference() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

    ULONG releaseReference() {
        const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            references_ = kWhileDestructing;
            delete this;
        }
        return left;
    }

    /// The object that this one is aggregated into, which then answers for it. Uncounted.
    IUnknown* outer() const { return outer_; }

private:
    friend class InnerUnknown;

    /// Far from zero, so that a destructor may hand out references to its own object.
    static constexpr ULONG kWhileDestructing = 1u << 30;

    std::atomic<ULONG> references_{1};
    IUnknown* outer_ = nullptr;
};

/// Adds interfaces to a COM class and implements IUnknown for all of them. An interface that derives
/// from another one besides IUnknown names it as `ComBase`, and both are answered.
template <class Base, class... Interfaces>
class ComDerived : public Base, public Interfaces... {
public:
    using Base::Base;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (this->outer())
            return this->outer()->QueryInterface(iid, object);
        if (!object)
            return E_POINTER;
        *object = this->findInterface(iid);
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return this->outer() ? this->outer()->AddRef() : this->addReference();
    }
    ULONG STDMETHODCALLTYPE Release() override {
        return this->outer() ? this->outer()->Release() : this->releaseReference();
    }

protected:
    /// The base is asked first, so IUnknown always comes from the same, first, interface.
    void* findInterface(REFIID iid) override {
        void* found = Base::findInterface(iid);
        ((found = found ? found : match<Interfaces>(this, iid)), ...);
        return found;
    }

private:
    template <class Interface>
    static void* match(Interface* self, REFIID iid) {
        if (iid == iidOf<Interface>() || iid == iidOf<IUnknown>())
            return self;
        if constexpr (requires { typename Interface::ComBase; })
            return match<typename Interface::ComBase>(self, iid);
        else
            return nullptr;
    }
};

/// The base of a COM class that implements these interfaces.
template <class... Interfaces>
using ComObject = ComDerived<ComRoot, Interfaces...>;

/// Creates a COM object and holds its first reference.
template <class T, class... Arguments>
ComPtr<T> makeCom(Arguments&&... arguments) {
    return ComPtr<T>::adopt(new T(std::forward<Arguments>(arguments)...));
}

/// Runs an operation that returns an HRESULT and turns an exception into one. Every public COM method
/// that can throw goes through here.
template <class Operation>
HRESULT guarded(Operation&& operation) noexcept {
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace qvapo
