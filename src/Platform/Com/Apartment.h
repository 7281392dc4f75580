#pragma once

#include "Platform/Windows.h"

namespace qvapo {

/// Keeps COM initialised on the calling thread. A thread that has chosen the other model stays in it.
class ComApartment {
public:
    explicit ComApartment(DWORD model) : result_(CoInitializeEx(nullptr, model)) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    ~ComApartment() {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }

    /// S_OK if the thread can use COM, in whichever model.
    HRESULT status() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE ? S_OK : result_; }

private:
    HRESULT result_;
};

}  // namespace qvapo
