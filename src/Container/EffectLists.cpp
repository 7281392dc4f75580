#include "Container/EffectLists.h"

#include <algorithm>

#include "Platform/ReportFailure.h"

namespace qvapo {
namespace {

/// Hands a list across an interface; an empty one too.
template <class T>
HRESULT handOver(const std::vector<T>& items, T** list, UINT* count) {
    *list = static_cast<T*>(CoTaskMemAlloc(items.size() * sizeof(T)));
    if (!*list)
        return reportFailure(E_OUTOFMEMORY);
    std::ranges::copy(items, *list);
    *count = static_cast<UINT>(items.size());
    return S_OK;
}

std::vector<GUID> activeEffects(Modules modules) {
    std::vector<GUID> effects;
    for (const auto& module : modules) {
        std::vector<GUID> reported;
        if (!module->ReportAudioEffect(reported))
            continue;
        for (const GUID& effect : reported) {
            if (std::ranges::find(effects, effect) == effects.end())
                effects.push_back(effect);
        }
    }
    return effects;
}

}  // namespace

void EffectLists::BuildEffectStateList(bool hidden) {
    const std::lock_guard lock(mutex_);
    hidden_ = hidden;
    states_.clear();
    for (const auto& module : chain_.modules()) {
        std::vector<GUID> effects;
        module->GetEffectId(effects);
        for (const GUID& effect : effects) {
            if (!isNoted(effect))
                states_.push_back({{effect, FALSE, AUDIO_SYSTEMEFFECT_STATE_OFF}, module});
        }
    }
}

HRESULT EffectLists::GetEffectsList(GUID** effects, UINT* count, HANDLE changedEvent) {
    if (!effects || !count)
        return E_POINTER;
    *effects = nullptr;
    *count = 0;

    const std::lock_guard lock(mutex_);
    if (const HRESULT result = replaceEvent(changedEvent); FAILED(result) || hidden_)
        return result;
    const std::vector<GUID> active = activeEffects(chain_.modules());
    return active.empty() ? S_OK : handOver(active, effects, count);
}

HRESULT EffectLists::GetControllableSystemEffectsList(AUDIO_SYSTEMEFFECT** effects, UINT* count,
                                                      HANDLE changedEvent) {
    if (!effects || !count)
        return reportFailure(E_POINTER);
    *effects = nullptr;
    *count = 0;

    const std::lock_guard lock(mutex_);
    if (const HRESULT result = replaceEvent(changedEvent); FAILED(result) || hidden_)
        return result;
    RefreshEffectStates();
    std::vector<AUDIO_SYSTEMEFFECT> noted;
    for (const EffectStateEntry& entry : states_)
        noted.push_back(entry.effect);
    return handOver(noted, effects, count);
}

HRESULT EffectLists::SetAudioSystemEffectState(const GUID& effect, AUDIO_SYSTEMEFFECT_STATE) {
    const std::lock_guard lock(mutex_);
    return isNoted(effect) ? S_OK : HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}

bool EffectLists::isNoted(const GUID& effect) const {
    return std::ranges::any_of(states_,
                               [&](const EffectStateEntry& entry) { return entry.effect.id == effect; });
}

void EffectLists::RefreshEffectStates() {
    for (auto& [effect, module] : states_)
        effect.state = effect.canSetState && module->IsEnabled() ? AUDIO_SYSTEMEFFECT_STATE_ON
                                                                 : AUDIO_SYSTEMEFFECT_STATE_OFF;
}

/// Keeps a duplicate, because the caller may close its own handle at any time.
HRESULT EffectLists::replaceEvent(HANDLE event) {
    changedEvent_.reset();
    if (!event)
        return S_OK;
    HANDLE duplicate = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &duplicate, EVENT_MODIFY_STATE,
                         FALSE, 0))
        return reportFailure(HRESULT_FROM_WIN32(GetLastError()));
    changedEvent_.reset(duplicate);
    return S_OK;
}

}  // namespace qvapo
