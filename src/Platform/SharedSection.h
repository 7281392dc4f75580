#pragma once

#include <memory>

#include "Platform/Handle.h"

namespace qvapo {

/// A view of named shared memory that other software has created, and that holds one `Layout`.
/// Opening and closing call the system.
template <class Layout>
class SharedSection {
public:
    /// Closed.
    SharedSection() = default;

    /// Stays closed if there is no such memory, or if it cannot be mapped for reading and writing.
    explicit SharedSection(const wchar_t* name)
        : mapping_(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name)) {
        if (mapping_)
            view_.reset(static_cast<Layout*>(
                MapViewOfFile(mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Layout))));
        if (!view_)
            mapping_.reset();
    }

    explicit operator bool() const { return view_ != nullptr; }
    Layout* operator->() const { return view_.get(); }

private:
    struct Unmapper {
        void operator()(Layout* view) const { UnmapViewOfFile(view); }
    };

    UniqueHandle mapping_;
    std::unique_ptr<Layout, Unmapper> view_;
};

}  // namespace qvapo
