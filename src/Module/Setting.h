#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

#include "DSP/Primitives/Core.h"
#include "Module/Keys/Key.h"

namespace qvapo {

/// What a module's life cycle needs of a setting, whatever its type.
class SettingBase {
public:
    /// Takes a value as the pending one if it is this setting's, by key and by type.
    virtual bool accept(const PROPERTYKEY& changedKey, const PROPVARIANT& value) = 0;

    /// Makes the pending value the live one. `force` counts it as changed even if it is the same.
    virtual void commit(bool force) = 0;

    const PROPERTYKEY& key() const { return key_; }

protected:
    explicit SettingBase(const PROPERTYKEY& key) : key_(key) {}
    ~SettingBase() = default;

    PROPERTYKEY key_;
};

/// One property of a module, on its way from the notification thread to the processing thread.
/// Notifications write the pending value; the live one changes only between blocks.
template <class T>
class Setting final : public SettingBase {
public:
    using Check = bool (*)(T);

    /// A value that `isValid` refuses is ignored, like one of the wrong type.
    Setting(const Key<T>& key, T initial, Check isValid = nullptr)
        : SettingBase(key), pending_(initial), live_(initial), isValid_(isValid) {}

    T pending() const { return pending_.load(std::memory_order_relaxed); }
    T live() const { return live_.load(std::memory_order_relaxed); }

    /// Whether the next commit will change the live value.
    bool changing() const { return pending() != live(); }

    /// Whether the last commit changed the live value. For the processing side.
    bool changed() const { return changed_; }

    void setPending(T value) { pending_.store(value, std::memory_order_relaxed); }
    void setLive(T value) { live_.store(value, std::memory_order_relaxed); }

    /// Both values at once, for a change that is not to count as one.
    void reset(T value) {
        setPending(value);
        setLive(value);
    }

    /// Only before the module is initialised.
    void setKey(const Key<T>& key) { key_ = key; }

    bool accept(const PROPERTYKEY& changedKey, const PROPVARIANT& value) override {
        const std::optional<T> typed = sameKey(changedKey, key_) ? valueOf<T>(value) : std::nullopt;
        if (!typed || (isValid_ && !isValid_(*typed)))
            return false;
        setPending(*typed);
        return true;
    }

    void commit(bool force) override {
        const T value = pending();
        changed_ = force || value != live();
        setLive(value);
    }

private:
    static_assert(std::atomic<T>::is_always_lock_free);

    std::atomic<T> pending_;
    std::atomic<T> live_;
    Check isValid_;
    bool changed_ = false;
};

/// Settings for the keys `firstId`, `firstId` + 1 ... of a family, with these initial values.
template <class T, size_t N>
std::array<Setting<T>, N> makeSettings(const KeyFamily& family, DWORD firstId,
                                       const std::array<T, N>& initial = {},
                                       typename Setting<T>::Check isValid = nullptr) {
    return [&]<size_t... Index>(std::index_sequence<Index...>) {
        return std::array<Setting<T>, N>{
            Setting<T>(family.at<T>(firstId + Index), initial[Index], isValid)...};
    }
    (std::make_index_sequence<N>());
}

/// The same for a core's table of defaults, whose first entry is the switch and gets no setting here.
template <size_t N>
std::array<Setting<float>, N - 1> makeSettingsAfterSwitch(const KeyFamily& family, DWORD firstId,
                                                          const std::array<float, N>& defaults) {
    std::array<float, N - 1> initial{};
    std::copy(defaults.begin() + 1, defaults.end(), initial.begin());
    return makeSettings(family, firstId, initial);
}

}  // namespace qvapo
