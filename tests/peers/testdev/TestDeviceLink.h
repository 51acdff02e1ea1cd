// The test device's line to the modem's control socket.
#pragma once

#include <string>

// Sends the request as one line to the Unix socket at path and gives the answer line; empty when
// nobody listens there or nothing came back.
std::string AskControl(const std::string& path, const std::string& request);
