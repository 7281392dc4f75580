/*
 * Builds the APO registration records at compile time, one per container class, and hands them out
 * as a whole or one at a time by kind. A second table names the kind at each position of the
 * first, so the two must keep the same order and length: a lookup finds the index in one and reads
 * the record in the other.
 */
#include "Container/RegistrationRecords.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "Platform/RealTime.h"

namespace qvapo {
namespace {

constexpr UINT32 kUnlimitedInstances = 0xFFFFFFFF;

// The braces zero the rest of the record, so the name, copied without a terminator, still ends in
// one. Since the table is constexpr, a text too long for its array fails to compile.
constexpr APO_REG_PROPERTIES makeRecord(const CLSID& clsid, std::wstring_view name, const IID& marker) {
    APO_REG_PROPERTIES record{.clsid = clsid,
                              .Flags = APO_FLAG_INPLACE | APO_FLAG_FRAMESPERSECOND_MUST_MATCH,
                              .u32MajorVersion = 1,
                              .u32MinorVersion = 0,
                              .u32MinInputConnections = 1,
                              .u32MaxInputConnections = 1,
                              .u32MinOutputConnections = 1,
                              .u32MaxOutputConnections = 1,
                              .u32MaxInstances = kUnlimitedInstances,
                              .u32NumAPOInterfaces = 1,
                              .iidAPOInterfaceList = {marker}};
    std::ranges::copy(name, record.szFriendlyName);
    std::ranges::copy(L"Copyright (c) Zentari", record.szCopyrightInfo);
    return record;
}

QVAPO_RT_CONST constexpr std::array kRecords{
    makeRecord(CLSID_QVAPOGFX, L"CAPOContainerGFX", IQVAPOGFX::kIid),
    makeRecord(CLSID_QVAPOLFX, L"CAPOContainerLFX", IQVAPOLFX::kIid),
    makeRecord(CLSID_QVAPOSFX, L"CAPOContainerSFX", IQVAPOSFX::kIid),
    makeRecord(CLSID_QVAPOMFX, L"CAPOContainerMFX", IQVAPOMFX::kIid),
    makeRecord(CLSID_QVAPOEFX, L"CAPOContainerEFX", IQVAPOEFX::kIid),
    makeRecord(CLSID_QVAPOOSFX, L"CAPOContainerOSFX", IQVAPOOSFX::kIid),
    makeRecord(CLSID_QVAPOOMFX, L"CAPOContainerOMFX", IQVAPOOMFX::kIid),
};

constexpr std::array kKindOfRecord{ContainerKind::GFX, ContainerKind::LFX, ContainerKind::SFX,
                                   ContainerKind::MFX, ContainerKind::EFX, ContainerKind::OSFX,
                                   ContainerKind::OMFX};

}  // namespace

std::span<const APO_REG_PROPERTIES> registrationRecords() { return kRecords; }

const APO_REG_PROPERTIES& registrationRecordOf(ContainerKind kind) {
    // MFX, for example, is at index 3 in both tables. A kind that is not listed gives the end
    // index, 7, and at() throws std::out_of_range.
    return kRecords.at(std::ranges::find(kKindOfRecord, kind) - kKindOfRecord.begin());
}

}  // namespace qvapo
