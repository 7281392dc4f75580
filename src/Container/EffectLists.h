#pragma once

#include <mutex>
#include <vector>

#include "Container/Chain/EffectChain.h"
#include "Platform/Apo/ApoInterfaces.h"
#include "Platform/Handle.h"

namespace qvapo {

/// Tells the engine which effects a chain applies, and when to ask again. Any thread but the real-time
/// one: a lock keeps the queries and the changes of settings apart.
///
/// Each query replaces the event that is signalled on a change; a null one leaves none. The caller frees
/// the lists with CoTaskMemFree.
class EffectLists {
public:
    explicit EffectLists(const EffectChain& chain) : chain_(chain) {}

    /// Notes every effect that the chain has, on or off. With `hidden`, both lists are always empty.
    void BuildEffectStateList(bool hidden);

    /// The effects that are on now, each once, in chain order.
    HRESULT GetEffectsList(GUID** effects, UINT* count, HANDLE changedEvent);

    /// All the noted effects. Only properties switch them, so each reads as off and not settable.
    HRESULT GetControllableSystemEffectsList(AUDIO_SYSTEMEFFECT** effects, UINT* count, HANDLE changedEvent);

    /// Changes nothing; fails for an effect that the chain does not have.
    HRESULT SetAudioSystemEffectState(const GUID& effect, AUDIO_SYSTEMEFFECT_STATE state);

    /// Runs a change of settings, one at a time, and signals the event if it returns true.
    void change(auto&& switchesAnEffect) {
        const std::lock_guard lock(mutex_);
        if (switchesAnEffect() && changedEvent_)
            SetEvent(changedEvent_.get());
    }

private:
    struct EffectStateEntry {
        AUDIO_SYSTEMEFFECT effect;
        ComPtr<IAPOEfxMod> module;  ///< the first that reported the effect
    };

    bool isNoted(const GUID& effect) const;
    void RefreshEffectStates();
    HRESULT replaceEvent(HANDLE event);

    const EffectChain& chain_;
    std::recursive_mutex mutex_;
    UniqueHandle changedEvent_;
    std::vector<EffectStateEntry> states_;
    bool hidden_ = false;
};

}  // namespace qvapo
