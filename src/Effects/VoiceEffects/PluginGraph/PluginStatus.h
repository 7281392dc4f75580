#pragma once

#include <cstdint>

namespace qvapo {

/// What the operations of the plug-in graph answer.
enum class PluginStatus : uint32_t {
    Ok = 0,            ///< from Process(): the inputs are used up and the outputs produced
    NoOutput = 2,      ///< the inputs are used up, but nothing has come of them yet
    InputKept = 3,     ///< the outputs are produced, and the same inputs are needed again
    PortsHandled = 4,  ///< the plug-in has consumed and published by itself
    AlreadyConnected = 6,
    DomainMismatch = 7,
    NotConnectedThere = 8,
    NothingDone = 9,
    NoSuchInput = 10,
    NoSuchOutput = 11,
    Blocked = 12,
    NoOutputFrame = 13,
    Unconnected = 14,
    NoFrame = 15,
};

}  // namespace qvapo
