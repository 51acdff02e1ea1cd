// The connection table's sorted array.
#include "AtpConnectionTable.h"

#include <mutex>

#include "AtpConnection.h"

// Maps sockets to shared references to their connections. Each public method takes lock_ for its
// whole run, and Search relies on its caller holding it. Enter inserts at the position Search
// returns, which keeps the order that the next Search depends on.
void AtpConnectionTable::Reset(size_t capacity, size_t growth) {
    std::lock_guard<AtpLock> guard(lock_);
    entries_.clear();
    entries_.reserve(capacity);
    capacity_ = capacity;
    growth_ = growth == 0 ? 1 : growth;
    lastPosition_ = 0;
}

// Finds the first entry not below the socket: with 100, 200, 300 held, 250 gives position 2 and
// found false.
size_t AtpConnectionTable::Search(ws::SOCKET socket, bool& found) {
    size_t low = 0;
    size_t high = entries_.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (entries_[middle].socket < socket) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    found = low < entries_.size() && entries_[low].socket == socket;
    lastPosition_ = low;
    return low;
}

std::shared_ptr<AtpConnection> AtpConnectionTable::Find(ws::SOCKET socket) {
    std::lock_guard<AtpLock> guard(lock_);
    bool found = false;
    const size_t at = Search(socket, found);
    return found ? entries_[at].connection : nullptr;
}

bool AtpConnectionTable::Enter(const std::shared_ptr<AtpConnection>& connection,
                               ws::SOCKET socket) {
    std::lock_guard<AtpLock> guard(lock_);
    bool found = false;
    const size_t at = Search(socket, found);
    if (found) {
        // The old connection must be marked before the next line drops the table's reference to
        // it.
        entries_[at].connection->Set(ATP_DEAD);
        entries_[at].connection = connection;
        return true;
    }
    // Growing before the insert means a failed allocation leaves entries and capacity_ unchanged.
    if (entries_.size() == capacity_) {
        try {
            entries_.reserve(capacity_ + growth_);
        } catch (const std::bad_alloc&) {
            return false;
        }
        capacity_ += growth_;
    }
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), Entry{socket, connection});
    return true;
}

void AtpConnectionTable::Remove(const AtpConnection& connection) {
    std::lock_guard<AtpLock> guard(lock_);
    // Matches by object address, so the scan is linear; a connection not entered changes nothing.
    for (size_t at = 0; at < entries_.size(); ++at) {
        if (entries_[at].connection.get() != &connection) continue;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
        return;
    }
}

size_t AtpConnectionTable::Count() {
    std::lock_guard<AtpLock> guard(lock_);
    return entries_.size();
}

// The copied references keep the connections alive after the lock is released, even if they are
// removed meanwhile.
std::vector<std::shared_ptr<AtpConnection>> AtpConnectionTable::All() {
    std::lock_guard<AtpLock> guard(lock_);
    std::vector<std::shared_ptr<AtpConnection>> all;
    for (const Entry& e : entries_) all.push_back(e.connection);
    return all;
}
