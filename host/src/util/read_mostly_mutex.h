// A lock that many threads take to read and seldom one to change.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

namespace host {

// Each reading thread locks the mutex of a slot of its own, so that readers on different
// processors do not take turns on one cache line as they do on a shared_mutex's count; a writer
// locks every slot. For locks taken to read on every call of a busy path and to write only when
// what they guard is filled again. Usable with std::shared_lock and std::lock_guard; a thread
// never holds one twice.
class ReadMostlyMutex {
public:
    void lock_shared() { slots_[Slot()].mutex.lock(); }
    void unlock_shared() { slots_[Slot()].mutex.unlock(); }
    void lock() {
        for (Padded& slot : slots_) slot.mutex.lock();
    }
    void unlock() {
        for (Padded& slot : slots_) slot.mutex.unlock();
    }

private:
    static constexpr size_t kSlots = 16;
    struct alignas(64) Padded {
        std::mutex mutex;
    };
    // Threads take the slots in turn as they first read.
    static size_t Slot() {
        static std::atomic<size_t> next{0};
        thread_local const size_t slot = next++ % kSlots;
        return slot;
    }
    std::array<Padded, kSlots> slots_;
};

}  // namespace host
