// A rasapi32 that has one function, RasGetErrorStringA, with a text of no letter at all for code
// 799 and the host's texts for the others: the dial engine must show the user nothing for it.
#include "host/ras.h"
#include "host/text.h"

HOSTAPI DWORD RasGetErrorStringA(UINT code, LPSTR text, DWORD size) {
    if (code == 799) {
        lstrcpynA(text, "(799) - 31:12.", static_cast<int>(size));
        return 0;
    }
    return host::ras::RasGetErrorStringA(code, text, size);
}
