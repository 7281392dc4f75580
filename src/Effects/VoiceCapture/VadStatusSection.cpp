#include "Effects/VoiceCapture/VadStatusSection.h"

#include <atomic>
#include <string>
#include <utility>

#include "Module/Keys/VoiceCaptureKeys.h"
#include "Module/PropertyValues.h"
#include "Platform/Audio.h"
#include "Platform/Com/ComObject.h"

namespace qvapo {
namespace {

constexpr uint32_t kMaxStaleCalls = 100;
constexpr size_t kMaxNameLength = 1023;

/// Empty if the endpoint announces no section.
std::wstring sectionName(IAPOPropertyMgr& properties) {
    std::wstring announced;
    GetPropertyValueString(properties, PKEY_QV_VADAutoMute_1, announced);
    std::wstring device;
    if (announced.find(L"QVVAD;") == announced.npos ||
        !GetPropertyValueString(properties, PKEY_Device_FriendlyName, device))
        return {};
    return L"Global\\QVVAD_" + device;
}

}  // namespace

void VadStatusSection::OpenStatusMapping(IAPOPropertyMgr& properties) noexcept {
    if (view_)
        return;
    guarded([&] {
        const std::wstring name = sectionName(properties);
        if (name.empty() || name.size() > kMaxNameLength)
            return S_FALSE;
        view_ = SharedSection<VadStatus>(name.c_str());
        return S_OK;
    });
}

void VadStatusSection::PublishStatus(bool voicePresent) {
    if (!view_)
        return;
    const uint32_t heartbeat = std::atomic_ref(view_->heartbeat).load(std::memory_order_relaxed);
    staleCalls_ = std::exchange(lastHeartbeat_, heartbeat) == heartbeat ? staleCalls_ + 1 : 0;
    if (staleCalls_ > kMaxStaleCalls)
        return CloseStatusMapping();
    std::atomic_ref(view_->voicePresent).store(voicePresent, std::memory_order_relaxed);
    std::atomic_ref(view_->publications).store(++publications_, std::memory_order_release);
}

}  // namespace qvapo
