// Finding the optimisation server in the device's own DNS domain.
#pragma once

// A heap copy (freed with free) of the first candidate that verifies, or null.
char* DiscoverServer();
