// A platform library that lacks one of its functions (Plat_LinkPath) and has every other one.
// The client must refuse it before calling anything.
#include "host/wintypes.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT DWORD Plat_GetPlatExStyle() {
    return 0;
}
EXPORT int Plat_Init(HINSTANCE, UINT, UINT, void*, HWND) {
    return 1;
}
EXPORT int Plat_DoDialog(void*) {
    return -1;
}
EXPORT DWORD Plat_Close(int) {
    return 0;
}
EXPORT void Plat_SetSettings(const void*) {}
EXPORT void* Plat_GetSettings(void* settings) {
    return settings;
}
EXPORT int Plat_IsActive() {
    return 0;
}
EXPORT HWND Plat_DlgWindow() {
    return 0;
}
EXPORT int Plat_StartBrand(UINT*) {
    return 0;
}
EXPORT int Plat_StopBrand() {
    return 1;
}
EXPORT int Plat_UpdateBrand(DWORD) {
    return 0;
}
EXPORT int Plat_LoadString(UINT, LPWSTR, int) {
    return 0;
}
EXPORT DWORD Plat_Navigate(LPCWSTR) {
    return 0;
}
EXPORT int Plat_PreSetIEProxy() {
    return 1;
}
EXPORT INT_PTR Plat_PostSetIEProxy(LPCWSTR) {
    return 0;
}
EXPORT LONG Plat_ProgramPath(LPWSTR) {
    return 2;
}
EXPORT HWND Plat_FindIE() {
    return 0;
}
EXPORT INT_PTR Plat_PostProcessSettings(INT_PTR arg) {
    return arg;
}
