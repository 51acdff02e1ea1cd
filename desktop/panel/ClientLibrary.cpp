// The derived place of HVCache and HVShare, from the client's directory settings, and the
// binding of their exports.
#include "ClientLibrary.h"

#include "PanelRegistry.h"

CString ClientLibraryPath(LPCSTR fileName) {
    CString directory;
    if (ReadClientString("SystemDirectory", directory)) return directory + fileName;
    if (ReadClientString("DataDirectory", directory)) {
        int data = directory.Find("\\Data");
        CString base = data >= 0 ? directory.Left(data + 1) : CString();
        return base + "Client" + fileName;
    }
    return CString(fileName + 1);
}

bool BindExports(HMODULE module, const char* const* names, size_t count, FARPROC* entries) {
    for (size_t i = 0; i < count; ++i) {
        entries[i] = GetProcAddress(module, names[i]);
        if (entries[i] == nullptr) return false;
    }
    return true;
}
