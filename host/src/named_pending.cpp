// Placeholder until the named objects land.
#include "../base.h"
#include "named.h"

namespace host {
// Refuses to make or open a named object: the arguments are ignored, the last error becomes
// ERROR_CALL_NOT_IMPLEMENTED and the handle is 0, so callers must treat 0 as failure.
HANDLE CreateNamedMutex(const std::u16string&, bool) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
HANDLE CreateNamedEvent(const std::u16string&, bool, bool) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
HANDLE OpenNamedEvent(const std::u16string&) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
HANDLE OpenNamedMutex(const std::u16string&) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
HANDLE CreateNamedSemaphore(const std::u16string&, LONG, LONG) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
}  // namespace host
