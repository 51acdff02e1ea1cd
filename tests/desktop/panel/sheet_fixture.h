// The settings sheet driven inside the test's own process: the panel's core is linked in and
// started as the Control Panel starts it (CPL_INIT), on a desktop device whose "C:\Windows"
// holds the test language XX (every text "[id]"), HVShare and HVCache; the build's module path
// is not used, so a library left out of the device is missing. The sheet runs modally; a script
// runs inside its loop once it is up, and ends it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CacheAPI.h"
#include "HVPanelApp.h"
#include "LanguageLibraries.h"
#include "SettingDlg.h"
#include "ShareAPI.h"
#include "host/winsock.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/registry.h"

namespace panel_testing {

namespace fs = std::filesystem;
namespace reg = testing_support::registry;

inline constexpr char16_t kClientKey[] = u"SOFTWARE\\Halvoran\\Client\\hvclient";

// A settings sheet whose script runs once the sheet is up. The script ends the sheet (Ok(),
// Cancel()); whatever it leaves open is cancelled after it.
class CDrivenSheet : public CSettingDlg {
public:
    explicit CDrivenSheet(UINT selectPage = 0) : CSettingDlg("[2307]", nullptr, selectPage) {}

    std::function<void(CDrivenSheet&)> script;

    // The page's window; the page is shown first.
    HWND Show(CPropertyPage& page) {
        SetActivePage(&page);
        return page.m_hWnd;
    }
    // OK and Cancel as their buttons give them; OK is refused while a page refuses to be left.
    void Ok() { SendMessage(WM_COMMAND, IDOK); }
    void Cancel() { SendMessage(WM_COMMAND, IDCANCEL); }
    std::vector<std::string> Tabs() {
        std::vector<std::string> titles;
        CTabCtrl* tab = GetTabControl();
        for (int i = 0; tab != nullptr && i < tab->GetItemCount(); ++i) {
            char text[64] = {};
            TCITEM item{};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            tab->GetItem(i, &item);
            titles.emplace_back(text);
        }
        return titles;
    }

protected:
    BOOL OnInitDialog() override {
        PostMessage(WM_APP);
        return CSettingDlg::OnInitDialog();
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_APP) {
            if (script) script(*this);
            // Reached only while the sheet still runs: a script that stopped half way.
            PostMessage(WM_APP + 1);
            return 0;
        }
        if (message == WM_APP + 1) {
            ADD_FAILURE() << "the script left the sheet open";
            Cancel();
            return 0;
        }
        return CSettingDlg::WindowProc(message, wParam, lParam);
    }
};

inline std::string Text(HWND dialog, int id) {
    char text[512] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

inline void Click(HWND dialog, int id) {
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// Every value of a key: name (lower case) to type and bytes; empty when the key is missing.
inline std::map<std::string, std::pair<DWORD, std::vector<BYTE>>> Values(const char* key) {
    std::map<std::string, std::pair<DWORD, std::vector<BYTE>>> values;
    HKEY h = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return values;
    for (DWORD i = 0;; ++i) {
        char name[256];
        BYTE data[2048];
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        if (RegEnumValueA(h, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        std::string lower(name);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        values[lower] = {type, std::vector<BYTE>(data, data + dataSize)};
    }
    RegCloseKey(h);
    return values;
}

// The stand-in desktop client with its window up (and its client mode 1 unless bare).
inline std::unique_ptr<testing_support::ChildProcess> StartClient(
    const std::vector<std::string>& commands) {
    std::vector<std::string> argv{(testing_support::BinDir() / "hvclient").string()};
    argv.insert(argv.end(), commands.begin(), commands.end());
    auto client = std::make_unique<testing_support::ChildProcess>(argv);
    std::string line;
    while (client->ReadLine(line) && line != "mainwindow") {
    }
    EXPECT_EQ(line, "mainwindow");
    return client;
}

// Lines the client wrote until it closed.
inline std::vector<std::string> CloseClient(testing_support::ChildProcess& client) {
    PostMessageA(FindWindowA(nullptr, "hvclient"), WM_CLOSE, 0, 0);
    std::vector<std::string> lines;
    std::string line;
    while (client.ReadLine(line) && line != "closed") lines.push_back(line);
    client.Wait();
    return lines;
}

class PanelTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        unsetenv("HOST_MODULE_PATH");
        SetProfile("Device", "Platform", "Windows");
        SetProfile("Device", "VolumeSerial", "3803430231");  // with this host name: 42
        SetProfile("Network", "HostName", "testpc.example.net");
        fs::create_directories(Fs("C/Windows"));
        for (const char* module : {"Lintext_XX", "Linform_XX", "HVShare", "HVCache"})
            Provide(module);
        reg::SetString(kClientKey, u"Language", u"XX", HKEY_LOCAL_MACHINE);
    }
    void TearDown() override {
        if (started_) Unload();
        DeviceTest::TearDown();
    }

    // The built library MODULE as "C:\Windows\MODULE.dll" (a link to the build's file).
    void Provide(const std::string& module) {
        fs::create_symlink(testing_support::LibDir() / (module + ".so"),
                           Fs("C/Windows/" + module + ".dll"));
    }
    void Withdraw(const std::string& module) { fs::remove(Fs("C/Windows/" + module + ".dll")); }

    // CPL_INIT.
    void Start() {
        ASSERT_EQ(theApp.OnCplInit(), 1);
        started_ = true;
    }
    // What unloading the library does (the application object lives as long as the process).
    void Unload() {
        started_ = false;
        FreeLanguageLibraries();
        CCacheAPI::McCacheShutdown();
        CCacheAPI::UnLoadHVCacheDll();
        CShareAPI::UnLoadHVShareDll();
        ws::WSACleanup();
    }

    static void SetDword(const char16_t* name, DWORD value) {
        reg::SetDword(kClientKey, name, value, HKEY_LOCAL_MACHINE);
    }
    static void SetString(const char16_t* name, const char16_t* text) {
        reg::SetString(kClientKey, name, text, HKEY_LOCAL_MACHINE);
    }
    // A value of the client key as the panel's 8-bit calls read it.
    static reg::Value Client(const char* name) {
        reg::Value value;
        HKEY key = 0;
        value.rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvoran\\Client\\hvclient", 0,
                                 KEY_READ, &key);
        if (value.rc != ERROR_SUCCESS) return value;
        BYTE data[2048];
        DWORD size = sizeof data;
        value.rc = RegQueryValueExA(key, name, nullptr, &value.type, data, &size);
        RegCloseKey(key);
        if (value.rc == ERROR_SUCCESS) value.bytes.assign(data, data + size);
        return value;
    }

    // Runs a sheet with the script; its DoModal's answer.
    INT_PTR Run(std::function<void(CDrivenSheet&)> script, UINT selectPage = 0) {
        CDrivenSheet sheet(selectPage);
        sheet.script = std::move(script);
        return sheet.DoModal();
    }

private:
    bool started_ = false;
};

}  // namespace panel_testing
