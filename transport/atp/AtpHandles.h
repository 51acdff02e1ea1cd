// The 32-bit handles by which the exports name connections. A connection object's address
// does not fit in 32 bits here, so each connection gets a number of its own, never -1 and not
// reused soon, and a handle of a destroyed connection finds nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

class AtpConnection;

class AtpHandleTable {
public:
    uint32_t Add(const std::shared_ptr<AtpConnection>& connection);
    std::shared_ptr<AtpConnection> Find(uint32_t handle);
    void Remove(uint32_t handle);

private:
    std::mutex lock_;
    std::unordered_map<uint32_t, std::shared_ptr<AtpConnection>> map_;
    uint32_t next_ = 0x100;
};
