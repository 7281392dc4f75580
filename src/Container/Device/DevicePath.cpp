#include "Container/Device/DevicePath.h"

#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <string>

namespace qvapo {
namespace {

/// Where a number stands in a path.
struct PathField {
    uint32_t index;
    uint32_t digits;
};

/// The members of a product record in the order of their declaration.
using ProductWords = std::array<uint32_t, sizeof(_uniPRODUCT_INFO) / sizeof(uint32_t)>;

/// One field for each member of the kind's product record.
std::span<const PathField> fieldsOf(HWTYPE kind) {
    static constexpr PathField kPci[] = {{1, 4}, {2, 4}, {3, 8}};
    static constexpr PathField kUsb[] = {{1, 4}, {2, 4}};
    static constexpr PathField kHda[] = {{2, 4}, {3, 4}, {4, 8}, {1, 2}};
    static constexpr PathField kIsst[] = {{5, 4}, {6, 4}, {7, 8}, {2, 4}, {3, 2}, {4, 2}};
    switch (kind) {
        case HWTYPE_PCI: return kPci;
        case HWTYPE_USB: return kUsb;
        case HWTYPE_HDA: return kHda;
        case HWTYPE_USB_ISST: return kIsst;
        default: return {};
    }
}

ProductWords wordsOf(const HardwareInfo& hardware) { return std::bit_cast<ProductWords>(hardware.ProInfo); }

}  // namespace

uint32_t ParseHexString(std::wstring_view text, uint32_t digits) {
    if (text.size() < digits)
        return kUnreadableField;
    uint32_t value = 0;
    for (const wchar_t character : text.substr(0, digits)) {
        const size_t position = std::wstring_view(L"0123456789abcdefABCDEF").find(character);
        if (position == std::wstring_view::npos)
            return kUnreadableField;
        value = value * 16 + static_cast<uint32_t>(position < 16 ? position : position - 6);
    }
    return value;
}

uint32_t SplitDevicePathField(std::wstring_view path, uint32_t field, uint32_t digits) {
    for (; field > 0; --field) {
        const size_t separator = path.find(L'_');
        if (separator == std::wstring_view::npos)
            return kUnreadableField;
        path.remove_prefix(separator + 1);
    }
    return ParseHexString(path, digits);
}

std::optional<HWTYPE> ParseHardwareKind(std::wstring_view path) {
    const size_t hash = path.find(L'#');
    if (hash == 0 || hash == std::wstring_view::npos)
        return std::nullopt;
    const auto isLetter = [path](size_t position, std::wstring_view cases) {
        return position < path.size() && cases.find(path[position]) != std::wstring_view::npos;
    };
    if (isLetter(hash - 1, L"Ii"))
        return HWTYPE_PCI;
    if (isLetter(hash - 1, L"Bb"))
        return HWTYPE_USB;
    if (isLetter(hash - 1, L"Oo"))
        return isLetter(hash + 1, L"Cc") ? HWTYPE_USB_ISST : HWTYPE_HDA;
    return std::nullopt;
}

bool FillHardwareInfoFromPath(std::wstring_view path, HWTYPE kind, HardwareInfo& hardware) {
    const auto fields = fieldsOf(kind);
    ProductWords words{};
    std::ranges::transform(fields, words.begin(), [path](PathField field) {
        return SplitDevicePathField(path, field.index, field.digits);
    });
    hardware.HardwareType = kind;
    if (fields.empty())
        return false;
    hardware.ProInfo = std::bit_cast<_uniPRODUCT_INFO>(words);
    return true;
}

std::optional<HardwareInfo> parseDevicePath(std::wstring_view path) {
    HardwareInfo hardware{};
    const auto kind = ParseHardwareKind(path);
    if (!kind || !FillHardwareInfoFromPath(path, *kind, hardware))
        return std::nullopt;
    // A USB-ISST path's last three members say how the device is attached, not which one it is.
    const ProductWords words = wordsOf(hardware);
    const size_t identifying = *kind == HWTYPE_USB_ISST ? 3 : words.size();
    if (std::ranges::count(std::span(words).first(identifying), kUnreadableField) != 0)
        return std::nullopt;
    return hardware;
}

std::optional<HardwareInfo> parseDeviceInstance(std::wstring_view instance) {
    std::wstring path(instance);
    std::ranges::replace(path, L'\\', L'#');
    return parseDevicePath(path);
}

bool sameHardware(const HardwareInfo& a, const HardwareInfo& b) {
    const ProductWords wordsA = wordsOf(a);
    const ProductWords wordsB = wordsOf(b);
    return a.HardwareType == b.HardwareType &&
           std::equal(wordsA.begin(), wordsA.begin() + fieldsOf(a.HardwareType).size(), wordsB.begin());
}

}  // namespace qvapo
