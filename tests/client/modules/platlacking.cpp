// A platform library with every function but Plat_LinkPath, which the client binds without
// ever calling it. Each export answers a marker so a test can tell it from the real libraries.
#include "platform/PlatformExports.h"

DWORD Plat_GetPlatExStyle(void) {
    return 0x1234;
}
int Plat_Init(HINSTANCE, UINT, UINT, PlatStatusCallback, HWND) {
    return 1;
}
int Plat_DoDialog(PlatSettings*) {
    return -1;
}
DWORD Plat_Close(int) {
    return 0;
}
void Plat_SetSettings(const PlatSettings*) {}
PlatSettings* Plat_GetSettings(PlatSettings* p) {
    return p;
}
int Plat_IsActive(void) {
    return 0;
}
HWND Plat_DlgWindow(void) {
    return 0;
}
int Plat_StartBrand(UINT*) {
    return 0;
}
int Plat_StopBrand(void) {
    return 1;
}
int Plat_UpdateBrand(DWORD) {
    return 0;
}
DWORD Plat_Navigate(LPCWSTR) {
    return 0;
}
int Plat_LoadString(UINT, LPWSTR, int) {
    return 0;
}
int Plat_PreSetIEProxy(void) {
    return 1;
}
INT_PTR Plat_PostSetIEProxy(LPCWSTR) {
    return 0;
}
LONG Plat_ProgramPath(LPWSTR) {
    return 0;
}
HWND Plat_FindIE(void) {
    return 0;
}
INT_PTR Plat_PostProcessSettings(INT_PTR arg) {
    return arg;
}
