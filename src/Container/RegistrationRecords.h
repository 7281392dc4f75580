#pragma once

#include <span>

#include "Container/Identifiers.h"
#include "Platform/Apo/ApoInterfaces.h"

namespace qvapo {

/// What the audio engine is told about the seven classes of container, in the order of registration.
std::span<const APO_REG_PROPERTIES> registrationRecords();

/// The record of a kind that has a class.
const APO_REG_PROPERTIES& registrationRecordOf(ContainerKind kind);

}  // namespace qvapo
