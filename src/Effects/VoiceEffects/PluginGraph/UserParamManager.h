#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvapo {

class CAudioPlugin;

/// Three numbers that a plug-in files with a parameter, for whoever presents it.
using ParamAttributes = std::array<float, 3>;

/// The named parameters of one graph's plug-ins, with their defaults and presets. A parameter is known by
/// its owner, a plug-in id, and by its own id; one that is not registered reads as 0 and takes no value.
///
/// For the thread that drives the graph. Only registering and naming allocate.
class CUserParamManager {
public:
    static constexpr int32_t kPresets = 20;

    /// Does nothing if the parameter exists. A new one counts as changed.
    void Register(uint32_t owner, uint32_t id, float defaultValue, std::string_view name,
                  const ParamAttributes& attributes, const CAudioPlugin* plugin);

    /// Both mark the parameter as changed, for its owner; the second also as externally changed, for
    /// other readers. False if there is no such parameter.
    bool SetValue(uint32_t owner, uint32_t id, float value);
    bool SetValueNotify(uint32_t owner, uint32_t id, float value);

    float GetValue(uint32_t owner, uint32_t id, bool clearChanged, bool clearExternallyChanged);
    float ReadValue(uint32_t owner, uint32_t id) { return GetValue(owner, id, false, true); }

    float GetDefault(uint32_t owner, uint32_t id) const { return lookUp(owner, id).defaultValue; }
    float GetAttribute1(uint32_t owner, uint32_t id) const { return lookUp(owner, id).attributes[0]; }
    float GetAttribute2(uint32_t owner, uint32_t id) const { return lookUp(owner, id).attributes[1]; }
    float GetAttribute3(uint32_t owner, uint32_t id) const { return lookUp(owner, id).attributes[2]; }

    bool IsParamChanged(uint32_t owner, uint32_t id) const { return lookUp(owner, id).changed; }
    bool IsParamExternallyChanged(uint32_t owner, uint32_t id) const {
        return lookUp(owner, id).externallyChanged;
    }
    bool HasChangedParams(uint32_t owner) const;

    /// Owner 0 asks about every owner.
    bool HasExternallyChangedParams(uint32_t owner) const;

    // Presets span all owners. A number outside 0 to kPresets - 1 is refused, with false or null.
    bool SelectPreset(int32_t preset);
    bool StorePreset(int32_t preset);
    bool SetPresetValue(uint32_t owner, uint32_t id, int32_t preset, float value);
    bool SetPresetName(std::string_view name, int32_t preset);
    const char* GetPresetName(int32_t preset) const;

    /// One more than the highest preset that has been stored or named.
    int32_t GetPresetCount() const { return presetCount_; }

    void RemoveOwner(uint32_t owner);

    /// Whether any parameter has moved.
    bool ChangeOwner(uint32_t oldOwner, uint32_t newOwner);

    void Reset() { *this = {}; }

private:
    struct Param {
        uint32_t owner = 0;
        uint32_t id = 0;
        float value = 0;
        float defaultValue = 0;
        bool changed = false;
        bool externallyChanged = false;
        std::array<float, kPresets> presets{};
        std::string name;
        ParamAttributes attributes{};
        const CAudioPlugin* plugin = nullptr;
    };

    static bool isPreset(int32_t preset) { return preset >= 0 && preset < kPresets; }

    size_t indexOf(uint32_t owner, uint32_t id) const;
    Param* find(uint32_t owner, uint32_t id);
    const Param& lookUp(uint32_t owner, uint32_t id) const;

    std::vector<Param> params_;
    Param missing_;
    std::array<std::string, kPresets> presetNames_;
    int32_t presetCount_ = 0;
};

}  // namespace qvapo
