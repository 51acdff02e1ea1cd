// A device plug-in for the modem device's tests: takes or refuses the device as told, holds a
// lock code, and counts the objects it hands out.
#include <string>

#include "dialer/DeviceInterface.h"
#include "host/wintypes.h"

namespace {

struct PlugState {
    int refuse = 0;      // slot 15 gives 0 when set
    int interfaces = 0;  // GetInterface calls
    int released = 0;    // ReleaseInterface calls
    int closes = 0;      // slot 1 calls
    int locks = 0;       // slot 14 calls that switch the lock on
};
PlugState g_state;

class CPlugDevice : public CDeviceInterface {
public:
    int Close() override { return ++g_state.closes, 1; }
    int Reserved2(void*) override { return 0; }
    int GetFirmwareVersion(std::string& text) override {
        text = "PLUG 2.0";
        return 0;
    }
    int Reserved4(void*) override { return 0; }
    int Reserved5(void*) override { return 0; }
    int Reserved6() override { return 5; }
    int IsLockSupported() override { return 1; }
    int IsLocked() override { return m_code.empty() ? 0 : 1; }
    int Reserved9() override { return 0; }
    int Reserved10(void*) override { return 0; }
    int Reserved11(void*) override { return 0; }
    int ChangeLockCode(const std::string& oldCode, const std::string& newCode) override {
        if (oldCode != m_code) return 0;
        m_code = newCode;
        return 1;
    }
    int Unlock(const std::string& code) override { return code == m_code ? 1 : 0; }
    int SetLockEnabled(int enable, const std::string& code) override {
        if (enable) ++g_state.locks;
        return code == m_code ? 1 : 0;
    }
    int Open() override { return g_state.refuse ? 0 : 1; }

private:
    std::string m_code = "1234";
};

}  // namespace

extern "C" __attribute__((visibility("default"))) CDeviceInterface* GetInterface() {
    ++g_state.interfaces;
    return new CPlugDevice;
}

extern "C" __attribute__((visibility("default"))) void ReleaseInterface(CDeviceInterface* p) {
    ++g_state.released;
    delete p;
}

extern "C" __attribute__((visibility("default"))) PlugState* PlugStateOf() {
    return &g_state;
}
