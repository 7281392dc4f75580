#include "Effects/VoiceEffects/PluginGraph/UserParamManager.h"

#include <algorithm>

namespace qvapo {
namespace {

constexpr size_t kLongestName = 255;

}  // namespace

size_t CUserParamManager::indexOf(uint32_t owner, uint32_t id) const {
    const auto matches = [=](const Param& param) { return param.owner == owner && param.id == id; };
    return std::ranges::find_if(params_, matches) - params_.begin();
}

CUserParamManager::Param* CUserParamManager::find(uint32_t owner, uint32_t id) {
    const size_t index = indexOf(owner, id);
    return index < params_.size() ? &params_[index] : nullptr;
}

const CUserParamManager::Param& CUserParamManager::lookUp(uint32_t owner, uint32_t id) const {
    const size_t index = indexOf(owner, id);
    return index < params_.size() ? params_[index] : missing_;
}

void CUserParamManager::Register(uint32_t owner, uint32_t id, float defaultValue, std::string_view name,
                                 const ParamAttributes& attributes, const CAudioPlugin* plugin) {
    if (find(owner, id))
        return;
    params_.push_back({.owner = owner,
                       .id = id,
                       .value = defaultValue,
                       .defaultValue = defaultValue,
                       .changed = true,
                       .name = std::string(name.substr(0, kLongestName)),
                       .attributes = attributes,
                       .plugin = plugin});
    params_.back().presets.fill(defaultValue);
}

bool CUserParamManager::SetValue(uint32_t owner, uint32_t id, float value) {
    Param* param = find(owner, id);
    if (param) {
        param->value = value;
        param->changed = true;
    }
    return param != nullptr;
}

bool CUserParamManager::SetValueNotify(uint32_t owner, uint32_t id, float value) {
    if (Param* param = find(owner, id))
        param->externallyChanged = true;
    return SetValue(owner, id, value);
}

float CUserParamManager::GetValue(uint32_t owner, uint32_t id, bool clearChanged,
                                  bool clearExternallyChanged) {
    Param* param = find(owner, id);
    if (!param)
        return 0;
    if (clearChanged)
        param->changed = false;
    if (clearExternallyChanged)
        param->externallyChanged = false;
    return param->value;
}

bool CUserParamManager::HasChangedParams(uint32_t owner) const {
    return std::ranges::any_of(params_, [=](const Param& p) { return p.owner == owner && p.changed; });
}

bool CUserParamManager::HasExternallyChangedParams(uint32_t owner) const {
    return std::ranges::any_of(
        params_, [=](const Param& p) { return (owner == 0 || p.owner == owner) && p.externallyChanged; });
}

bool CUserParamManager::SelectPreset(int32_t preset) {
    if (!isPreset(preset))
        return false;
    for (Param& param : params_) {
        param.value = param.presets[preset];
        param.changed = true;
    }
    return true;
}

bool CUserParamManager::StorePreset(int32_t preset) {
    if (!isPreset(preset))
        return false;
    for (Param& param : params_)
        param.presets[preset] = param.value;
    presetCount_ = std::max(presetCount_, preset + 1);
    return true;
}

bool CUserParamManager::SetPresetValue(uint32_t owner, uint32_t id, int32_t preset, float value) {
    Param* param = find(owner, id);
    if (!param || !isPreset(preset))
        return false;
    param->presets[preset] = value;
    return true;
}

bool CUserParamManager::SetPresetName(std::string_view name, int32_t preset) {
    if (!isPreset(preset))
        return false;
    presetNames_[preset] = name.substr(0, kLongestName);
    presetCount_ = std::max(presetCount_, preset + 1);
    return true;
}

const char* CUserParamManager::GetPresetName(int32_t preset) const {
    return isPreset(preset) ? presetNames_[preset].c_str() : nullptr;
}

void CUserParamManager::RemoveOwner(uint32_t owner) {
    std::erase_if(params_, [=](const Param& param) { return param.owner == owner; });
}

bool CUserParamManager::ChangeOwner(uint32_t oldOwner, uint32_t newOwner) {
    bool moved = false;
    for (Param& param : params_) {
        if (param.owner == oldOwner) {
            param.owner = newOwner;
            moved = true;
        }
    }
    return moved;
}

}  // namespace qvapo
