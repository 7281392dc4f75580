#pragma once

#include "Platform/Windows.h"

namespace qvapo {

/// Keeps COM initialised on the calling thread. A thread that has chosen the other model stays in it.
class ComApartment {
public:
    explicit ComApartment(DWORD model) : entered_(SUCCEEDED(CoInitializeEx(nullptr, model))) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    ~ComApartment() {
        if (entered_)
            CoUninitialize();
    }

private:
    bool entered_;
};

}  // namespace qvapo
