// Datagram buffers and the pools they come from. Buffers are allocated when a pool is made and
// when the reaper grows it; the data path only takes and gives back.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "AtpLock.h"
#include "host/wintypes.h"

inline constexpr uint16_t ATP_BUFFER_DATA = 1472;
// Room kept in front of a segment's payload for its header, written backwards before each send.
inline constexpr uint16_t ATP_HEADER_ROOM = 8;

struct AtpBuffer {
    uint16_t id = 0;      // index in its pool
    uint16_t offset = 0;  // start of the data in `data`
    uint16_t length = 0;
    uint8_t data[ATP_BUFFER_DATA] = {};
};

class AtpBufferPool {
public:
    // `wakeReaper` is released when a taker finds the pool empty.
    AtpBufferPool(uint16_t capacity, uint16_t chunkSize, HANDLE wakeReaper);
    ~AtpBufferPool();
    AtpBufferPool(const AtpBufferPool&) = delete;
    AtpBufferPool& operator=(const AtpBufferPool&) = delete;

    // A free buffer, or null at once when there is none (the reaper is then woken).
    AtpBuffer* Take();
    // Waits until a buffer is free; null only when `stopping` becomes true while waiting.
    AtpBuffer* TakeWaiting(const std::atomic<bool>& stopping);
    void Give(AtpBuffer* buffer);
    // One more chunk; false when it cannot be allocated (the pool is then as it was).
    bool Grow();

    uint16_t FreeCount() const;
    uint32_t Capacity() const;
    uint16_t ChunkSize() const { return chunkSize_; }
    static constexpr uint16_t kLowWater = 16;

private:
    AtpBuffer*& At(uint32_t position);

    mutable AtpLock lock_;
    uint32_t capacity_ = 0;
    uint32_t free_ = 0;
    uint32_t read_ = 0;
    uint32_t write_ = 0;
    uint16_t chunkSize_;
    uint16_t shift_ = 0;
    uint32_t mask_ = 0;
    std::vector<std::unique_ptr<AtpBuffer[]>> buffers_;  // one array per chunk
    std::vector<std::unique_ptr<AtpBuffer*[]>> ring_;    // the ring of free pointers, by chunk
    HANDLE wakeReaper_;
    HANDLE available_;  // set when a buffer comes back or the pool grows
};
