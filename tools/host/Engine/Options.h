#pragma once

// What there is to choose about an endpoint and a stream.

#include <cstdint>

#include "Container/Identifiers.h"
#include "Platform/Apo/ApoInterfaces.h"
#include "Platform/Com/PropVariant.h"

namespace qvapo::engine {

enum class Encoding { Float32, Ac3, Pcm16 };

/// The format of one connection.
struct Format {
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t channelMask = 0;
    Encoding encoding = Encoding::Float32;
};

struct Property {
    PROPERTYKEY key;
    PropVariant value;
};

/// An endpoint's stores: its own, and the user store of each of the two effect contexts.
enum class Store { Endpoint, Effects, SecondEffects };

struct EndpointOptions {
    EndpointFormFactor formFactor = Speakers;
    EDataFlow flow = eRender;
    uint32_t hardware = APOINFO_HW_OEM_GENERIC;  ///< reaches the container as a device path
    uint32_t config = 0;
    bool hasSecondStore = false;  ///< whether the second effect context can be opened
};

/// Only the third brings the logging service and the second store. With the other two, changes arrive
/// through the device enumerator.
enum class InitStructure { SystemEffects, SystemEffects2, SystemEffects3 };

}  // namespace qvapo::engine
