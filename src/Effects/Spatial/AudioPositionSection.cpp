/*
 * Claims one stream's place in memory that other processes change too, writes directions into it
 * and gives it back. Attaching raises the client count first and takes a free record second;
 * detaching goes the other way round. Publishing needs the record that attaching found.
 */
#include "Effects/Spatial/AudioPositionSection.h"

#include <atomic>
#include <utility>

namespace qvapo {
namespace {

/// Adds `change` to a count that other processes change too, provided that `allows` the value it has.
template <class Condition>
bool changeCount(uint32_t& shared, int32_t change, Condition allows) {
    const std::atomic_ref count(shared);
    // A failed exchange puts the current count into `seen`, so the condition is tested again on
    // what another process has just stored.
    for (uint32_t seen = count.load(); allows(seen);) {
        if (count.compare_exchange_weak(seen, seen + change))
            return true;
    }
    return false;
}

void store(float& shared, float value) { std::atomic_ref(shared).store(value, std::memory_order_relaxed); }

}  // namespace

void AudioPositionSection::attach() {
    if (view_)
        return;
    SharedSection<AudioPositions> view(AudioPositions::kName);
    const auto hasRoom = [](uint32_t count) { return count < AudioPositions::kMaxClients; };
    if (!view || !changeCount(view->clientCount, 1, hasRoom))
        return;

    view_ = std::move(view);
    // If every record is taken, the stream stays counted without one, and detach() still takes it
    // off the count.
    for (AudioPositions::Record& record : view_->records) {
        if (uint32_t free = 0; std::atomic_ref(record.inUse).compare_exchange_strong(free, 1)) {
            record_ = &record;
            return;
        }
    }
}

void AudioPositionSection::detach() {
    if (!view_)
        return;
    if (record_) {
        publish({});  // while the record is still ours
        std::atomic_ref(std::exchange(record_, nullptr)->inUse).store(0);
    }
    // The condition keeps a count of 0 from wrapping to 4294967295.
    changeCount(view_->clientCount, -1, [](uint32_t count) { return count > 0; });
    view_ = {};
}

void AudioPositionSection::publish(const CVector3& direction) {
    store(record_->x, direction.X());
    store(record_->y, direction.Y());
    store(record_->z, direction.Z());
    store(record_->magnitude, direction.Length());
}

}  // namespace qvapo
