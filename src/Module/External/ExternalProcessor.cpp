#include "Module/External/ExternalProcessor.h"

namespace qvapo {

HRESULT ExternalProcessor::Initialize(void* value, BOOL flag) {
    ComPtr<IExternalProcessor> processor;
    HRESULT result = query(processor, iid_);
    if (SUCCEEDED(result))
        result = processor->Initialize(flag != 0, 0, value);
    if (result == S_OK)
        processor_ = processor;
    return result;
}

}  // namespace qvapo
