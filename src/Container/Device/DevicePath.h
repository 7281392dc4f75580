#pragma once

// Reading the hardware's identity out of a device path such as
// "\\?\hdaudio#func_01&ven_1234&dev_00ab&subsys_12345678#...".

#include <optional>
#include <string_view>

#include "Container/Identifiers.h"

namespace qvapo {

/// What a field reads as when it is missing, too short or not hexadecimal.
inline constexpr uint32_t kUnreadableField = 0xFFFFFFFF;

/// The first `digits` characters as a hexadecimal number.
uint32_t ParseHexString(std::wstring_view text, uint32_t digits);

/// The `digits` characters after the path's `field`-th underscore as a hexadecimal number.
uint32_t SplitDevicePathField(std::wstring_view path, uint32_t field, uint32_t digits);

/// The bus, told by the last letter of the enumerator's name: pci#, usb#, hdaudio#, ...audio#ctlr.
std::optional<HWTYPE> ParseHardwareKind(std::wstring_view path);

/// Reads the fields that paths of this kind have, readable or not. False for a kind without paths.
bool FillHardwareInfoFromPath(std::wstring_view path, HWTYPE kind, HardwareInfo& hardware);

/// The hardware of a well-formed path.
std::optional<HardwareInfo> parseDevicePath(std::wstring_view path);

/// The hardware of a well-formed device-instance string, which has backslashes where a path has '#'.
std::optional<HardwareInfo> parseDeviceInstance(std::wstring_view instance);

/// Whether the two are of one kind and agree in every field that paths of this kind have.
bool sameHardware(const HardwareInfo& a, const HardwareInfo& b);

}  // namespace qvapo
