// Named kernel objects of the device (mutexes, events, semaphores, sections).
// Each function sets the last error: ERROR_ALREADY_EXISTS when the name existed, else 0.
#pragma once

#include <string>

#include "../wintypes.h"

namespace host {

HANDLE CreateNamedMutex(const std::u16string& name, bool initialOwner);
HANDLE CreateNamedEvent(const std::u16string& name, bool manualReset, bool initialState);
HANDLE OpenNamedEvent(const std::u16string& name);
HANDLE OpenNamedMutex(const std::u16string& name);
HANDLE CreateNamedSemaphore(const std::u16string& name, LONG initial, LONG maximum);

}  // namespace host
