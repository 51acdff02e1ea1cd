// TestDevice: a device plug-in for the dialer's tests, whose lock is the simulated modem's. Each
// lock question goes as one line to the modem's control socket (tests/peers/modemsim --lock
// CODE --control PATH), whose path is the text `Control` of HKEY_LOCAL_MACHINE
// "Software\TestDevice", read at every call:
//   IsLockSupported   1 when the socket answers "STATE"
//   IsLocked          1 when it answers "locked=1 ..."
//   ChangeLockCode    "CHANGE old new"
//   Unlock            "UNLOCK code"
//   SetLockEnabled    "ENABLE 0|1 code"
// each 1 on "OK", else 0. It takes every device (Open), closes with 1 and knows no firmware
// text. Codes go to the socket only, never anywhere else.
#include <cstring>
#include <string>

#include "TestDeviceLink.h"
#include "dialer/DeviceInterface.h"
#include "host/registry.h"

#define TESTDEV_API extern "C" __attribute__((visibility("default")))

namespace {

std::string ControlPath() {
    char path[1024] = {};
    DWORD size = sizeof path - 1;
    DWORD type = 0;
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\TestDevice", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return {};
    LONG rc =
        RegQueryValueExA(key, "Control", nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
    return std::string(path, strnlen(path, size));
}

std::string Ask(const std::string& request) {
    return AskControl(ControlPath(), request);
}

int AskOk(const std::string& request) {
    return Ask(request) == "OK" ? 1 : 0;
}

class CTestDevice : public CDeviceInterface {
public:
    int Close() override { return 1; }
    int Reserved2(void*) override { return 0; }
    int GetFirmwareVersion(Text&) override { return 0; }
    int Reserved4(void*) override { return 0; }
    int Reserved5(void*) override { return 0; }
    int Reserved6() override { return 5; }
    int IsLockSupported() override { return Ask("STATE").starts_with("locked=") ? 1 : 0; }
    int IsLocked() override { return Ask("STATE").starts_with("locked=1") ? 1 : 0; }
    int Reserved9() override { return 0; }
    int Reserved10(void*) override { return 0; }
    int Reserved11(void*) override { return 0; }
    int ChangeLockCode(const Text& oldCode, const Text& newCode) override {
        return AskOk("CHANGE " + oldCode + " " + newCode);
    }
    int Unlock(const Text& code) override { return AskOk("UNLOCK " + code); }
    int SetLockEnabled(int enable, const Text& code) override {
        return AskOk(std::string("ENABLE ") + (enable ? "1 " : "0 ") + code);
    }
    int Open() override { return 1; }
};

}  // namespace

TESTDEV_API CDeviceInterface* GetInterface() {
    return new CTestDevice;
}

TESTDEV_API void ReleaseInterface(CDeviceInterface* device) {
    delete device;
}
