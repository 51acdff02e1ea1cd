// A module for the loader tests. Its entry point appends what happened to $MODTEST_LOG, so a
// test sees the calls even after the module is gone.
#include <cstdlib>
#include <string>

#include "host/win32.h"
#include "modtest_ids.h"

namespace {

void Log(const std::string& line) {
    const char* old = std::getenv("MODTEST_LOG");
    setenv("MODTEST_LOG", (std::string(old != nullptr ? old : "") + line + ";").c_str(), 1);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE self, DWORD reason,
                                                               LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // The handle is already usable as the module's resource source.
        WCHAR text[32];
        Log("attach " + std::to_string(self) + " " +
            std::to_string(LoadStringW(self, IDS_HELLO, text, 32)));
    } else if (reason == DLL_PROCESS_DETACH) {
        Log("detach " + std::to_string(self));
    }
    return TRUE;
}

extern "C" __attribute__((visibility("default"))) int ModTest_Add(int a, int b) {
    return a + b;
}
