/*
 * Keeps one ordered list of sinks and ids, in which no two entries of a sink cover the same id, so
 * Dispatch needs no check for duplicates.
 */
#include "Effects/VoiceEffects/PluginGraph/MessageCenter.h"

#include <algorithm>

namespace qvapo {

void CMessageCenter::Register(CAudioMessageSink* sink, uint32_t id) {
    const auto overlaps = [=](const Registration& entry) {
        return entry.sink == sink && (entry.covers(id) || id == kAnyMessage);
    };
    const auto first = std::ranges::find_if(registrations_, overlaps);
    if (first == registrations_.end()) {
        registrations_.push_back({sink, id});
    } else if (id == kAnyMessage) {
        // The widened entry keeps its place in the order and the sink's later ones go: ids 3 and 7
        // become one entry where 3 stood.
        first->id = kAnyMessage;
        registrations_.erase(std::remove_if(first + 1, registrations_.end(), overlaps), registrations_.end());
    }
}

void CMessageCenter::Unregister(const CAudioMessageSink* sink, uint32_t id) {
    std::erase_if(registrations_, [=](const Registration& entry) {
        return entry.sink == sink && (id == kAnyMessage || entry.id == id);
    });
}

void CMessageCenter::Dispatch(const CAudioMessage& message, const CAudioMessageSink* sender) const {
    for (size_t i = 0; i < registrations_.size(); ++i) {  // by index: a sink may register as it receives
        // The copy stays valid if OnMessage registers a sink and the vector reallocates.
        if (const Registration entry = registrations_[i]; entry.covers(message.id))
            entry.sink->OnMessage(message, sender);
    }
}

}  // namespace qvapo
