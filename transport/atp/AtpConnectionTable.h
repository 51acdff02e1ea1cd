// The connection table: which connection owns which UDP socket, for the receiver thread. An
// array kept sorted by socket value and searched by halves.
#pragma once

#include <memory>
#include <vector>

#include "AtpLock.h"
#include "host/winsock.h"

class AtpConnection;

class AtpConnectionTable {
public:
    void Reset(size_t capacity, size_t growth);
    std::shared_ptr<AtpConnection> Find(ws::SOCKET socket);
    // Enters the connection under its socket. A connection already entered under the same value
    // is dropped from the table and made dead. False when the table cannot grow.
    bool Enter(const std::shared_ptr<AtpConnection>& connection, ws::SOCKET socket);
    // Removes the connection wherever it is entered (its socket may be closed by now).
    void Remove(const AtpConnection& connection);
    size_t Count();
    std::vector<std::shared_ptr<AtpConnection>> All();

private:
    struct Entry {
        ws::SOCKET socket;
        std::shared_ptr<AtpConnection> connection;
    };
    // The position of the socket, or where it would go; `found` says which.
    size_t Search(ws::SOCKET socket, bool& found);

    AtpLock lock_;
    std::vector<Entry> entries_;
    size_t capacity_ = 0;
    size_t growth_ = 1;
    size_t lastPosition_ = 0;
};
