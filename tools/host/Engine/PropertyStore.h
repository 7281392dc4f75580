#pragma once

#include <mutex>
#include <vector>

#include "Engine/Options.h"
#include "Platform/Com/ComObject.h"

namespace qvapo::engine {

/// A property store in memory. A key without a value reads as VT_EMPTY. Any thread.
class PropertyStore final : public ComObject<IPropertyStore> {
public:
    PropVariant read(const PROPERTYKEY& key) const;
    void write(const PROPERTYKEY& key, const PROPVARIANT& value);
    void clear();

    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) override;
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override;
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override;
    HRESULT STDMETHODCALLTYPE Commit() override { return S_OK; }

private:
    mutable std::mutex mutex_;
    std::vector<Property> properties_;
};

}  // namespace qvapo::engine
