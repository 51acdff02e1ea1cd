// The connection manager's devices and their lock codes, through the test device plug-in: every
// device whose code was accepted and whose lock is wanted is locked again at the end, and a
// locked device that is open is unlocked through the lock dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "afx/afxwin.h"
#include "dialer/app/ConnectionManager.h"
#include "dialer/core/Resources.h"
#include "dialer/device/ModemDevice.h"
#include "modal_driver.h"
#include "modem_sim.h"
#include "scripted_engine.h"

namespace {

namespace reg = testing_support::registry;

constexpr char kRoot[] = "Software\\Corvex\\Corvex Dialer\\3.00.000";

// The plug-in's state, reached through the library the devices loaded.
struct PlugState {
    int refuse, interfaces, released, closes, locks;
};

class ConnectionLocksTest : public testing_support::ModulePathTest {
protected:
    void SetUp() override {
        ModulePathTest::SetUp();
        resources_ = LoadLibraryA("DialRes001.dll");
        ASSERT_NE(resources_, HINSTANCE(0));
        std::filesystem::create_directories(Fs("Windows"));
        std::filesystem::copy_file(testing_support::LibDir() / "ModemPlug.so",
                                   Fs("Windows/ModemPlug.dll"));
        plugin_ = LoadLibraryA("\\Windows\\ModemPlug.dll");
        ASSERT_NE(plugin_, HMODULE(0)) << GetLastError();
        auto stateOf = reinterpret_cast<PlugState* (*)()>(GetProcAddress(plugin_, "PlugStateOf"));
        ASSERT_NE(stateOf, nullptr);
        state_ = stateOf();
    }
    void TearDown() override {
        if (plugin_ != 0) FreeLibrary(plugin_);
        if (resources_ != 0) FreeLibrary(resources_);
        ModulePathTest::TearDown();
    }
    // A device registration whose lock goes to the plug-in (its code is "1234").
    static void Register(const std::string& device) {
        reg::SetString(host::Utf8ToWide(std::string(kRoot) + "\\Devices\\" + device), u"DLL",
                       u"\\Windows\\ModemPlug.dll", HKEY_LOCAL_MACHINE);
    }
    static void SetDword(const std::string& path, const char16_t* name, DWORD value) {
        reg::SetDword(host::Utf8ToWide(path), name, value, HKEY_LOCAL_MACHINE);
    }

    ScriptedEngine engine_;
    HINSTANCE resources_ = 0;
    HMODULE plugin_ = 0;
    PlugState* state_ = nullptr;
};

// Three devices, two of them unlocked with the code: both are locked again with it, the third,
// whose code was never accepted, is not asked.
TEST_F(ConnectionLocksTest, EveryDeviceWithAnAcceptedCodeIsLockedAgain) {
    for (const char* device : {"Lock One", "Lock Two", "No Code"}) Register(device);
    CConnectionManager manager;
    ASSERT_EQ(manager.Load(resources_, &engine_, nullptr), 1);
    for (const char* device : {"Lock One", "Lock Two", "No Code"}) {
        // No modem answers: not open, but the plug-in is loaded.
        CModemDevice* modem = manager.GetDevice(device, TRUE);
        ASSERT_NE(modem, nullptr);
        EXPECT_FALSE(modem->IsOpen());
        EXPECT_EQ(manager.GetDevice(device, FALSE), modem);
        if (std::string(device) != "No Code") {
            EXPECT_EQ(modem->Unlock("1234"), 1);
        }
    }
    EXPECT_EQ(state_->locks, 0);
    EXPECT_EQ(manager.LockDevices(nullptr), 1);
    EXPECT_EQ(state_->locks, 2);
    // Locked with the code they hold, which they keep.
    EXPECT_EQ(manager.GetDevice("Lock One", FALSE)->GetLockCode(), "1234");
    EXPECT_EQ(manager.GetDevice("Lock Two", FALSE)->GetLockCode(), "1234");
    EXPECT_EQ(manager.GetDevice("No Code", FALSE)->GetLockCode(), "");
    // A device by name is locked only when it is open.
    EXPECT_EQ(manager.LockDevices("Lock One"), 0);
    EXPECT_EQ(state_->locks, 2);
}

// Runs `call` on this thread while a second thread closes the Wireless Modem Lock dialog that
// it opens, after typing `code` and pressing OK (null: Cancel). False when no dialog came.
bool AnswerLockDialog(const char* code, const std::function<void()>& call) {
    return dialer_tests::WithDialog(
        u"Wireless Modem Lock",
        [code](HWND dialog) {
            if (code != nullptr) SetWindowTextA(GetDlgItem(dialog, IDC_LOCK_CODE), code);
            SendMessageW(GetDlgItem(dialog, code != nullptr ? IDOK : IDCANCEL), BM_CLICK, 0, 0);
        },
        call);
}

// An open device the plug-in reports locked: unlocking it asks for the code in the lock
// dialog, and a cancelled dialog refuses; its code is changed once the device holds the old
// one.
TEST_F(ConnectionLocksTest, AnOpenLockedDevice) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    AfxSetResourceHandle(resources_);
    SetProfile("Device", "PlatformId", "2");
    SetProfile("Device", "OSMajor", "5");
    const std::u16string modemKey = u"System\\CurrentControlSet\\Enum\\Root\\Modem\\0000";
    reg::SetString(modemKey, u"FriendlyName", u"Test Modem", HKEY_LOCAL_MACHINE);
    reg::SetString(modemKey, u"PORTNAME", u"COM3", HKEY_LOCAL_MACHINE);
    Register("Test Modem");
    const std::string deviceKey = std::string(kRoot) + "\\Devices\\Test Modem";
    SetDword(deviceKey, u"iDelay", 50);
    SetDword(deviceKey, u"rTiming", 300);
    testing_support::ModemSim sim(Device(), {});
    ASSERT_TRUE(sim.Ready());
    sim.MapTo("COM3");

    CConnectionManager manager;
    ASSERT_EQ(manager.Load(resources_, &engine_, nullptr), 1);
    // Not there at all: nothing to unlock.
    EXPECT_EQ(manager.UnlockDevice("Missing Modem"), 1);
    int result = -1;
    EXPECT_TRUE(AnswerLockDialog(nullptr, [&] { result = manager.UnlockDevice("Test Modem"); }));
    EXPECT_EQ(result, 0);
    CModemDevice* modem = manager.GetDevice("Test Modem", FALSE);
    ASSERT_TRUE(modem->IsOpen());
    EXPECT_EQ(manager.IsLockSupported("Test Modem"), 1);

    // Without a code of its own the device must be unlocked first: refused as above, and
    // changed once the dialog took the code.
    EXPECT_TRUE(
        AnswerLockDialog(nullptr, [&] { result = manager.ChangeLockCode("Test Modem", "9876"); }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(modem->GetLockCode(), "");
    EXPECT_TRUE(
        AnswerLockDialog("1234", [&] { result = manager.ChangeLockCode("Test Modem", "5555"); }));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(modem->GetLockCode(), "5555");
    EXPECT_EQ(modem->Unlock("5555"), 1);
    EXPECT_EQ(modem->ChangeLockCode("5555", "1234"), 1);
    EXPECT_EQ(modem->Unlock("1234"), 1);
    EXPECT_EQ(manager.ChangeLockCode("Test Modem", ""), 0);
    EXPECT_EQ(manager.ChangeLockCode(nullptr, "9876"), 0);
    EXPECT_EQ(manager.ChangeLockCode("Test Modem", "9876"), 1);
    EXPECT_EQ(modem->GetLockCode(), "9876");
    EXPECT_EQ(manager.LockDevices("Test Modem"), 1);
    EXPECT_EQ(state_->locks, 1);
    // A device whose lock is no longer wanted is not locked at exit.
    modem->SetLockWanted(false);
    EXPECT_EQ(manager.LockDevices(nullptr), 0);
    EXPECT_EQ(state_->locks, 1);
    modem->SetLockWanted(true);
    EXPECT_EQ(manager.LockDevices(nullptr), 1);
    EXPECT_EQ(state_->locks, 2);
}

}  // namespace
