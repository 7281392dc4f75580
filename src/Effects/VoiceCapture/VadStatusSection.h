#pragma once

#include <cstdint>
#include <memory>

#include "Module/PropertyInterfaces.h"
#include "Platform/SharedSection.h"

namespace qvapo {

/// The shared memory through which control software watches for voice. That software creates it, as
/// "Global\QVVAD_" and the device's friendly name, and shows that it is alive by changing `heartbeat`.
struct VadStatus {
    uint32_t heartbeat;
    uint32_t voicePresent;  ///< 1 or 0
    uint32_t publications;  ///< since the section was opened
    uint32_t unused[16];
};
static_assert(sizeof(VadStatus) == 76);

/// Our end of that memory. Used on the processing thread, although opening and closing call the system.
class VadStatusSection {
public:
    /// Unless it is open already: opens the section if the endpoint announces it and it exists.
    void OpenStatusMapping(IAPOPropertyMgr& properties) noexcept;
    void CloseStatusMapping() { *this = {}; }

    /// Does nothing while closed. Closes after 100 calls without a heartbeat, so that a section whose
    /// creator has gone can disappear.
    void PublishStatus(bool voicePresent);

private:
    SharedSection<VadStatus> view_;
    uint32_t publications_ = 0;
    uint32_t lastHeartbeat_ = 0;
    uint32_t staleCalls_ = 0;
};

}  // namespace qvapo
