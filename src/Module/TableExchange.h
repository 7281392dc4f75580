#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace qvapo {

/// Hands a table that is too long for an atomic from one writing thread to one reading thread; neither waits.
/// Each side owns a copy, and they swap theirs with a spare one, so that no copy is read while it is written.
template <class Table>
class TableExchange {
public:
    /// Writer. Replaces any table that the reader has not taken yet.
    void publish(const Table& table) {
        copies_[writing_] = table;
        writing_ = spare_.exchange(writing_ | kFresh) & ~kFresh;
    }

    /// Reader: whether take() would bring another table.
    bool hasNews() const { return (spare_.load() & kFresh) != 0; }

    /// Reader: moves on to the latest table. What current() gave before is no longer valid.
    void take() {
        if (hasNews())
            reading_ = spare_.exchange(reading_) & ~kFresh;
    }

    const Table& current() const { return copies_[reading_]; }

private:
    static constexpr uint32_t kFresh = 4;  ///< beside the spare's index: the reader has not had it

    std::array<Table, 3> copies_{};
    uint32_t writing_ = 0;
    std::atomic<uint32_t> spare_{1};
    uint32_t reading_ = 2;
};

}  // namespace qvapo
