// Handle numbers for connections.
#include "AtpHandles.h"

#include "AtpConnection.h"

uint32_t AtpHandleTable::Add(const std::shared_ptr<AtpConnection>& connection) {
    std::lock_guard<std::mutex> guard(lock_);
    do {
        ++next_;
        if (next_ == 0xFFFFFFFFu || next_ == 0) next_ = 0x100;
    } while (map_.count(next_) != 0);
    map_[next_] = connection;
    connection->handle = next_;
    return next_;
}

std::shared_ptr<AtpConnection> AtpHandleTable::Find(uint32_t handle) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = map_.find(handle);
    return it == map_.end() ? nullptr : it->second;
}

void AtpHandleTable::Remove(uint32_t handle) {
    std::shared_ptr<AtpConnection> last;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = map_.find(handle);
        if (it == map_.end()) return;
        last = std::move(it->second);
        map_.erase(it);
    }
    // `last` may be the final holder: the connection goes after the lock is left.
}
