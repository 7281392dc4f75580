#include "Container/ContainerLog.h"

#include "Container/Properties/StoreValue.h"
#include "Module/Keys/CommonKeys.h"
#include "Platform/Folders.h"

namespace qvapo {

ContainerLog::ContainerLog(ContainerKind kind)
    : kind_(kind), kindName_(widen(nameOfKind(static_cast<uint32_t>(kind)))) {}

void ContainerLog::connect(IServiceProvider* provider) {
    logger_.reset();
    service_.reset();
    if (provider &&
        SUCCEEDED(provider->QueryService(SID_AudioProcessingObjectLoggingService,
                                         iidOf<IAudioProcessingObjectLoggingService>(), service_.putVoid())))
        logger_.emplace(service_.get(), static_cast<uint32_t>(kind_));
}

void ContainerLog::ReadLogSettings(IPropertyStore* endpointStore) {
    if (!logger_)
        return;
    if (const auto threshold = readStoreValue(endpointStore, PKEY_QV_LogLevel))
        logger_->SetThreshold(*threshold);
    if (const auto level = readStoreValue(endpointStore, PKEY_QV_LogMode))
        logger_->SetLevel(static_cast<int>(*level));
}

}  // namespace qvapo
