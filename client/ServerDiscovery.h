// Finding the optimisation server in the device's own DNS domain: "halvoran" in each domain
// that encloses the device's reverse name, shortest first.
#pragma once

// A heap copy (freed with free) of the first candidate that verifies, or null.
char* DiscoverServer();
// The device's own IPv4 address as dotted text, a heap copy; null when it cannot be found.
char* GetOwnAddressText();
// The start of the next longer domain suffix before `position` in the name starting at
// `start`, or null.
const char* PrevLabel(const char* position, const char* start);
// 0 when the name resolves and one of its addresses accepts a test connection, else -1.
int VerifyServerName(const char* name);
// The settings' default server name as 8-bit text, a heap copy; null when out of memory.
char* GetDefaultServerName();
