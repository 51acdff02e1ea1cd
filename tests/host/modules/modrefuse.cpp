// A module whose entry point refuses the load; its static destructor shows that it was
// unloaded again.
#include <cstdlib>
#include <string>

#include "host/win32.h"

namespace {

void Log(const std::string& line) {
    const char* old = std::getenv("MODTEST_LOG");
    setenv("MODTEST_LOG", (std::string(old != nullptr ? old : "") + line + ";").c_str(), 1);
}

struct Unloaded {
    ~Unloaded() { Log("unloaded"); }
} unloaded;

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) Log("refuse");
    return FALSE;
}
