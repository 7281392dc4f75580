#include "Module/External/CoClassInterface.h"

namespace qvapo {

HRESULT CoClassInterface::Create(void* value, BOOL flag) {
    if (object_)
        return S_OK;
    const CLSID* clsid = GetClassId();
    if (!clsid)
        return E_POINTER;
    if (SUCCEEDED(
            CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, iidOf<IUnknown>(), object_.putVoid())) &&
        Initialize(value, flag) == S_OK)
        return S_OK;
    object_.reset();
    return kUnavailable;
}

}  // namespace qvapo
