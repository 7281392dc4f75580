#pragma once

#include <atomic>
#include <mutex>
#include <thread>

// The lock around the reverb's memory. Never for the processing thread.

namespace qvapo {

class CLock {
public:
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual bool IsOwnedByCurrentThread() const = 0;

protected:
    ~CLock() = default;
};

/// A mutex that knows its owner, who must not take it twice.
class CMutex final : public CLock {
public:
    void Lock() override {
        mutex_.lock();
        owner_ = std::this_thread::get_id();
    }

    void Unlock() override {
        owner_ = std::thread::id();
        mutex_.unlock();
    }

    bool IsOwnedByCurrentThread() const override { return owner_ == std::this_thread::get_id(); }

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_;
};

/// Holds a lock for as long as it lives.
class CLockGuard {
public:
    explicit CLockGuard(CLock& lock) : lock_(lock) { lock_.Lock(); }
    ~CLockGuard() { lock_.Unlock(); }

    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

private:
    CLock& lock_;
};

}  // namespace qvapo
