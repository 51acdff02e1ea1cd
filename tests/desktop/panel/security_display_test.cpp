// The login-server key typed into the installed applet's key dialog from the display: refused
// keys keep the dialog open with 2002, a good one reaches the registry when the sheet is saved,
// and the key then lies in no file of the device but the registry's, nor on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sheet_display_fixture.h"

namespace {

using namespace panel_display;

constexpr char kKey[] = "0123.4567.89ab.cdef.0123.4567.89ab.cdef";

// The files of the device, but for the registry's, that hold `text` in 8 or 16 bits.
std::vector<std::string> FilesHolding(const fs::path& device, const std::string& text) {
    std::string wide;
    for (char c : text) wide += std::string{c, '\0'};
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(device)) {
        if (!entry.is_regular_file() || entry.is_symlink()) continue;
        if (entry.path().filename().string().rfind("registry.db", 0) == 0) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        if (bytes.find(text) != std::string::npos || bytes.find(wide) != std::string::npos)
            found.push_back(entry.path().string());
    }
    return found;
}

class SheetOnTheDisplayKeyTest : public SheetOnTheDisplayTest {
protected:
    // Types `key` into the dialog's edit (emptied first) and presses Enter.
    static void TypeKey(HWND dialog, const std::string& key) {
        RunProcess({"xdotool", "key", "--window", Num(dialog), "End"});
        RunProcess({"xdotool", "key", "--window", Num(dialog), "--repeat", "45", "BackSpace"});
        RunProcess({"xdotool", "type", "--window", Num(dialog), key});
        RunProcess({"xdotool", "key", "--window", Num(dialog), "Return"});
    }
};

TEST_F(SheetOnTheDisplayKeyTest, RefusedKeysStayInTheDialogAndTheSavedKeyOnlyInTheRegistry) {
    reg::SetDword(kClientKeyW, u"EngineeringOptionsActive", 0x80, HKEY_LOCAL_MACHINE);
    // The two refusals' OK, then YES to saving.
    SetAnswers("OK\nOK\nYES\n");
    StartClient({"share|0", "mainwindow"}, "mainwindow");
    HWND sheet = Open();
    ASSERT_NE(sheet, 0u);
    // Dial-up, server, About, diagnostics, status, proxy, configuration, security.
    HWND enter = Tab(sheet, 7, "Button", "[4701]");
    ASSERT_NE(enter, 0u);
    HWND page = GetParent(enter);
    ClickControl(page, 1096);
    HWND dialog = 0;
    ASSERT_TRUE(WaitFor([&] { return (dialog = FindWindowA(nullptr, "[4631]")) != 0; }));
    EXPECT_TRUE(WaitFor([&] {
        return Shown(dialog, 1099, "state").find("focused") != std::string::npos;
    })) << Describe(dialog, 1099);

    const char* refused[] = {"0123.4567.89ab.cdef.0123.4567.89ab", "1-2-3-4-5-6-7-8"};
    for (size_t i = 0; i < std::size(refused); ++i) {
        SCOPED_TRACE(refused[i]);
        TypeKey(dialog, refused[i]);
        EXPECT_TRUE(WaitFor([&] {
            return testing_support::Occurrences(UiLog(), "text=\"[2002]\"") == i + 1;
        })) << UiLog();
        EXPECT_EQ(FindWindowA(nullptr, "[4631]"), dialog);
        EXPECT_TRUE(WaitFor([&] {
            return Shown(dialog, 1099, "state").find("focused") != std::string::npos;
        })) << Describe(dialog, 1099);
    }
    TypeKey(dialog, kKey);
    EXPECT_TRUE(WaitFor([&] { return FindWindowA(nullptr, "[4631]") == 0; }));
    // The page shows the key as a password: another program does not read it.
    EXPECT_EQ(Shown(page, 1095, "text"), "(password)");

    // A new server name, and the save agreed to.
    HWND server = ServerPage(sheet);
    ASSERT_NE(server, 0u);
    ClickControl(server, 1179);
    EXPECT_TRUE(WaitFor([&] {
        return Shown(server, 1179, "state").find("focused") != std::string::npos;
    })) << Describe(server, 1179);
    RunProcess({"xdotool", "type", "--window", Num(sheet), "opt.example.net"});
    EXPECT_TRUE(WaitFor([&] { return Shown(server, 1179, "text") == "opt.example.net"; }));
    ClickControl(sheet, IDOK);
    EXPECT_EQ(Closed(), 0) << Errors();

    const std::string log = UiLog();
    EXPECT_EQ(testing_support::Occurrences(log, "text=\"[2002]\" style=0x00002030"), 2u) << log;
    EXPECT_EQ(testing_support::Occurrences(log, "text=\"[4614]\""), 1u) << log;
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClientKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    char stored[64] = {};
    DWORD size = sizeof stored, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "LoginServerKey", nullptr, &type,
                               reinterpret_cast<BYTE*>(stored), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_STREQ(stored, kKey);
    // Nowhere else: not in ui.log or any other file of the device, not on standard error, which
    // also shows no complaint of the address checker.
    EXPECT_EQ(FilesHolding(Device(), kKey), std::vector<std::string>{});
    EXPECT_EQ(Errors().find(kKey), std::string::npos);
    EXPECT_EQ(Errors().find("AddressSanitizer"), std::string::npos) << Errors();
}

}  // namespace
