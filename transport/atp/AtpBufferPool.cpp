// The buffer pool: a ring of free buffer pointers kept in chunks, so that growing it never
// moves a buffer that is in use.
#include "AtpBufferPool.h"

#include <mutex>
#include <new>

namespace {

uint16_t ShiftOf(uint16_t chunkSize) {
    uint16_t shift = 0;
    while ((1u << shift) < chunkSize) ++shift;
    return shift;
}

}  // namespace

AtpBufferPool::AtpBufferPool(uint16_t capacity, uint16_t chunkSize, HANDLE wakeReaper)
    : chunkSize_(chunkSize),
      shift_(ShiftOf(chunkSize)),
      mask_(chunkSize - 1u),
      wakeReaper_(wakeReaper),
      available_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    const uint32_t chunks = (capacity + chunkSize - 1u) / chunkSize;
    for (uint32_t c = 0; c < chunks; ++c) {
        auto buffers = std::make_unique<AtpBuffer[]>(chunkSize_);
        auto ring = std::make_unique<AtpBuffer*[]>(chunkSize_);
        for (uint16_t i = 0; i < chunkSize_; ++i) {
            buffers[i].id = static_cast<uint16_t>(c * chunkSize_ + i);
            buffers[i].offset = ATP_BUFFER_DATA;
            ring[i] = &buffers[i];
        }
        buffers_.push_back(std::move(buffers));
        ring_.push_back(std::move(ring));
    }
    capacity_ = chunks * chunkSize_;
    free_ = capacity_;
}

AtpBufferPool::~AtpBufferPool() {
    if (available_ != 0) CloseHandle(available_);
}

AtpBuffer*& AtpBufferPool::At(uint32_t position) {
    return ring_[position >> shift_][position & mask_];
}

AtpBuffer* AtpBufferPool::Take() {
    std::lock_guard<AtpLock> guard(lock_);
    if (free_ == 0) {
        if (wakeReaper_ != 0) ReleaseSemaphore(wakeReaper_, 1, nullptr);
        return nullptr;
    }
    AtpBuffer* buffer = At(read_);
    read_ = (read_ + 1) % capacity_;
    --free_;
    return buffer;
}

AtpBuffer* AtpBufferPool::TakeWaiting(const std::atomic<bool>& stopping) {
    for (;;) {
        if (AtpBuffer* buffer = Take()) return buffer;
        if (stopping) return nullptr;
        // The reaper grows the pool within its wake-up; a buffer given back wakes us sooner.
        WaitForSingleObject(available_, 100);
    }
}

void AtpBufferPool::Give(AtpBuffer* buffer) {
    if (buffer == nullptr) return;
    buffer->offset = ATP_BUFFER_DATA;
    buffer->length = 0;
    {
        std::lock_guard<AtpLock> guard(lock_);
        At(write_) = buffer;
        write_ = (write_ + 1) % capacity_;
        ++free_;
    }
    SetEvent(available_);
}

bool AtpBufferPool::Grow() {
    std::unique_ptr<AtpBuffer[]> buffers(new (std::nothrow) AtpBuffer[chunkSize_]);
    std::unique_ptr<AtpBuffer*[]> ring(new (std::nothrow) AtpBuffer*[chunkSize_]);
    if (!buffers || !ring) return false;
    {
        std::lock_guard<AtpLock> guard(lock_);
        const uint32_t old = capacity_;
        if (old + chunkSize_ > 0xFFFFu) return false;  // buffer ids are 16 bits
        for (uint16_t i = 0; i < chunkSize_; ++i) {
            buffers[i].id = static_cast<uint16_t>(old + i);
            buffers[i].offset = ATP_BUFFER_DATA;
            ring[i] = &buffers[i];
        }
        if (read_ + free_ < old) {
            // The free run does not reach the end of the ring: it starts again in the new
            // chunk, and the old free buffers follow from position 0.
            std::vector<AtpBuffer*> oldFree;
            for (uint32_t i = 0; i < free_; ++i) oldFree.push_back(At((read_ + i) % old));
            buffers_.push_back(std::move(buffers));
            ring_.push_back(std::move(ring));
            capacity_ = old + chunkSize_;
            read_ = old;
            write_ = 0;
            free_ = chunkSize_;
            for (AtpBuffer* b : oldFree) {
                At(write_) = b;
                write_ = (write_ + 1) % capacity_;
                ++free_;
            }
        } else {
            // The free run wraps: the new chunk, at the end of the ring, lengthens it.
            buffers_.push_back(std::move(buffers));
            ring_.push_back(std::move(ring));
            capacity_ = old + chunkSize_;
            free_ += chunkSize_;
        }
    }
    SetEvent(available_);
    return true;
}

uint16_t AtpBufferPool::FreeCount() const {
    std::lock_guard<AtpLock> guard(lock_);
    return static_cast<uint16_t>(free_);
}

uint32_t AtpBufferPool::Capacity() const {
    std::lock_guard<AtpLock> guard(lock_);
    return capacity_;
}
