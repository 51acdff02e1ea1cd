// The derived place of HVCache and HVShare, from the client's directory settings.
#include "ClientLibraryPath.h"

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
