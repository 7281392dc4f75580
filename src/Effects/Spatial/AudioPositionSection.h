#pragma once

#include <cstdint>

#include "DSP/LumoDSP/Spatial/SoundDirection.h"
#include "Platform/SharedSection.h"

namespace qvapo {

/// The shared memory from which other software reads where the sound of each stream comes from. That software
/// creates it. A record's four floats are written one by one, so a reader may see parts of two blocks.
struct AudioPositions {
    static constexpr wchar_t kName[] = L"Global\\{37C7A6F0-FE48-489B-B903-67B2B87721A1}";
    static constexpr uint32_t kMaxClients = 8;

    struct Record {
        uint32_t inUse;
        float x, y, z;
        float magnitude;
    };

    uint32_t clientCount;
    Record records[kMaxClients];
};
static_assert(sizeof(AudioPositions) == 164);

/// One stream's place in that memory, which it shares with streams in other processes.
class AudioPositionSection {
public:
    AudioPositionSection() = default;
    ~AudioPositionSection() { detach(); }
    AudioPositionSection(const AudioPositionSection&) = delete;
    AudioPositionSection& operator=(const AudioPositionSection&) = delete;

    /// Claims a record, if the memory exists and has room. Not on the processing thread, nor is detach().
    void attach();
    void detach();

    bool hasRecord() const { return record_ != nullptr; }

    /// Only with a record.
    void publish(const CVector3& direction);

private:
    SharedSection<AudioPositions> view_;  ///< open exactly while the stream counts as a client
    AudioPositions::Record* record_ = nullptr;
};

}  // namespace qvapo
