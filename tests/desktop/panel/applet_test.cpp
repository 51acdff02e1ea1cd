// The applet as the Control Panel (`control`) drives it: its answers to each message, its name
// and description, the language libraries it chooses, and what its start writes. The test
// language XX names every text by its identifier ("[61449]").
#include <gtest/gtest.h>

#include <string>

#include "host/cpl.h"
#include "panel_device.h"
#include "support/registry.h"

namespace {

namespace reg = testing_support::registry;

constexpr char16_t kClientKey[] = u"SOFTWARE\\Halvoran\\Client\\hvclient";
constexpr char16_t kLanguageKey[] = u"SOFTWARE\\Halvoran\\Client\\HVClient";
constexpr const char* kEnglishName = "Halvoran Client";

class AppletTest : public PanelDeviceTest {
protected:
    void SetUp() override {
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        PanelDeviceTest::SetUp();
    }
    // What `control --list` prints for the one applet: "name\tdescription".
    std::string Listed() {
        auto list = Control({"--list", "HVPANEL.cpl"});
        EXPECT_EQ(list.exitCode, 0) << list.err;
        EXPECT_EQ(list.out.rfind("0\t", 0), 0u) << list.out;
        std::string line = list.out.substr(0, list.out.find('\n'));
        return line.size() > 2 ? line.substr(2) : "";
    }
};

// Opened and closed: the messages and their answers, the bindings announced on the debugger
// output, and the mail switch written on a first start.
TEST_F(AppletTest, OpensThroughTheControlPanel) {
    reg::SetString(kLanguageKey, u"Language", u"XX", HKEY_LOCAL_MACHINE);
    auto run = ControlCancellingSheet({"HVPANEL.cpl"}, "[2307]");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(AppletCalls(), "1 -> 1\n2 -> 1\n8 -> 0\n5 -> 0\n6 -> 0\n7 -> 0\n");
    // HVShare and HVCache come from the client folder that DataDirectory (written by the
    // install) names: no failure line.
    for (const char* line : {"CShareAPI::Init\n", "CShareAPI::LoadHVShareDll\n",
                             "CCacheAPI::Init\n", "CCacheAPI::LoadHVCacheDll\n"})
        EXPECT_NE(run.err.find(line), std::string::npos) << line << run.err;
    EXPECT_EQ(run.err.find("error"), std::string::npos) << run.err;
    // Unloading: the cache shut down and freed, then HVShare freed.
    EXPECT_NE(run.err.find("CCacheAPI::McCacheShutdown\nCCacheAPI::UnLoadHVCacheDll\n"
                           "CShareAPI::UnLoadHVShareDll\n"),
              std::string::npos)
        << run.err;
    auto mail = reg::Read(kClientKey, u"EMailOptimizationEnabled", HKEY_LOCAL_MACHINE);
    EXPECT_EQ(mail.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(mail.bytes, (std::vector<BYTE>{0, 0, 0, 0}));
    EXPECT_EQ(Listed(), "[61449]\t[61450]");
}

// A start with parameters opens the sheet by CPL_STARTWPARMS, which answers 1: no CPL_DBLCLK.
// A switch already set is kept.
TEST_F(AppletTest, StartWithParametersAnswersOne) {
    reg::SetDword(kClientKey, u"EMailOptimizationEnabled", 1, HKEY_LOCAL_MACHINE);
    auto run = ControlCancellingSheet({"HVPANEL.cpl,@0,/page"}, "Halvoran Client Settings");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(AppletCalls(), "1 -> 1\n2 -> 1\n8 -> 0\n9 -> 1\n6 -> 0\n7 -> 0\n");
    auto mail = reg::Read(kClientKey, u"EMailOptimizationEnabled", HKEY_LOCAL_MACHINE);
    EXPECT_EQ(mail.bytes, (std::vector<BYTE>{1, 0, 0, 0}));
}

// The Control Panel's fields: the name is cut to 31 characters by its 32 bytes, the
// description to 49 by the 50-character buffer the text is loaded into.
TEST_F(AppletTest, NameAndDescriptionAreCutToTheirFields) {
    PlaceBuilt("PanelTestTexts.so", "C/Windows/Lintext_LONG.dll");
    CopyInDevice("C/Windows/Linform.dll", "C/Windows/Linform_LONG.dll");
    reg::SetString(kLanguageKey, u"Language", u"LONG", HKEY_LOCAL_MACHINE);
    EXPECT_EQ(Listed(),
              std::string("Name of the applet that is forty-one chars").substr(0, 31) + "\t" +
                  std::string("Description of the applet that runs well past the forty-nine "
                              "characters kept")
                      .substr(0, 49));
}

// Without any form library the applet refuses to start and the Control Panel gives up.
TEST_F(AppletTest, WithoutFormLibraryTheAppletRefusesToStart) {
    std::filesystem::remove(Fs("C/Windows/Linform.dll"));
    reg::SetString(kLanguageKey, u"Language", u"XX", HKEY_LOCAL_MACHINE);
    std::filesystem::remove(Fs("C/Windows/Linform_XX.dll"));
    auto run = Control({"HVPANEL.cpl"});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(AppletCalls(), "1 -> 0\n");
    EXPECT_NE(reg::Read(kClientKey, u"EMailOptimizationEnabled", HKEY_LOCAL_MACHINE).rc,
              ERROR_SUCCESS);
}

// A second CPL_INIT keeps the libraries the first one loaded, even after Language changed;
// unloading the applet frees them. Driven in this process, as the Control Panel would.
TEST_F(AppletTest, SecondInitKeepsTheLoadedLibraries) {
    reg::SetString(kLanguageKey, u"Language", u"XX", HKEY_LOCAL_MACHINE);
    HMODULE panel = LoadLibraryA("C:\\Windows\\HVPANEL.cpl");
    ASSERT_NE(panel, 0u) << GetLastError();
    auto applet = reinterpret_cast<APPLET_PROC>(GetProcAddress(panel, "CPlApplet"));
    ASSERT_NE(applet, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(applet(0, CPL_INIT, 0, 0), 1);
    reg::DeleteValue(kLanguageKey, u"Language", HKEY_LOCAL_MACHINE);
    EXPECT_EQ(applet(0, CPL_INIT, 0, 0), 1);
    EXPECT_NE(GetModuleHandleA("Lintext_XX.dll"), 0u);
    EXPECT_NE(GetModuleHandleA("Linform_XX.dll"), 0u);
    EXPECT_EQ(GetModuleHandleA("Lintext.dll"), 0u);

    EXPECT_EQ(applet(0, CPL_GETCOUNT, 0, 0), 1);
    NEWCPLINFO info{};
    EXPECT_EQ(applet(0, CPL_NEWINQUIRE, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(info.dwSize, 244u);
    EXPECT_EQ(info.dwFlags, 0u);
    EXPECT_EQ(info.dwHelpContext, 0u);
    EXPECT_NE(info.lData, 0);
    EXPECT_NE(info.hIcon, 0u);  // icon 128 of the form library
    EXPECT_STREQ(info.szName, "[61449]");
    EXPECT_STREQ(info.szInfo, "[61450]");
    EXPECT_STREQ(info.szHelpFile, "HVPanel");
    CPLINFO old{};
    EXPECT_EQ(applet(0, CPL_INQUIRE, 0, reinterpret_cast<LPARAM>(&old)), 0);
    EXPECT_EQ(old.idIcon, 128);
    EXPECT_EQ(old.idName, 61449);
    EXPECT_EQ(old.idInfo, 61450);
    EXPECT_EQ(old.lData, info.lData);
    for (UINT msg : {CPL_SELECT, CPL_STOP, CPL_EXIT})
        EXPECT_EQ(applet(0, msg, 0, info.lData), 0) << msg;
    EXPECT_EQ(applet(0, 77, 0, 0), 1);  // a message it does not know

    EXPECT_TRUE(FreeLibrary(panel));
    std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetModuleHandleA("Lintext_XX.dll"), 0u);
    EXPECT_EQ(GetModuleHandleA("Linform_XX.dll"), 0u);
    EXPECT_NE(lines.find("CCacheAPI::McCacheShutdown\nCCacheAPI::UnLoadHVCacheDll\n"
                         "CShareAPI::UnLoadHVShareDll\n"),
              std::string::npos)
        << lines;
}

// The English description fits the Control Panel's field whole: what it lists is the text of the
// installed text library, not a cut of it.
TEST_F(AppletTest, TheEnglishDescriptionIsListedWhole) {
    HMODULE texts = LoadLibraryA("C:\\Windows\\Lintext.dll");
    ASSERT_NE(texts, 0u);
    char name[256] = {}, description[256] = {};
    ASSERT_GT(LoadStringA(texts, 61449, name, sizeof name), 0);
    ASSERT_GT(LoadStringA(texts, 61450, description, sizeof description), 0);
    FreeLibrary(texts);
    EXPECT_EQ(Listed(), std::string(name) + "\t" + description);
}

// Which pair of language libraries a Language value chooses.
TEST_F(AppletTest, LanguageChoosesThePairOrThePlainOne) {
    const std::string name67(67, 'L'), name68(68, 'L');
    struct Row {
        const char* what;
        DWORD type;            // REG_NONE: no Language value
        std::string language;  // its bytes
        bool text, form;       // Lintext_<language>.dll and Linform_<language>.dll placed
        std::string listed;    // what the Control Panel lists as the name
    } rows[] = {
        {"no Language", REG_NONE, "", false, false, kEnglishName},
        {"XX", REG_SZ, "XX", false, false, "[61449]"},
        {"DE, both present", REG_SZ, "DE", true, true, "[61449]"},
        {"DE, no Linform_DE", REG_SZ, "DE", true, false, kEnglishName},
        {"DE, no Lintext_DE: no texts", REG_SZ, "DE", false, true, ""},
        {"DE of another type, no NUL", REG_BINARY, "DE", true, true, "[61449]"},
        {"a name of 79 characters", REG_SZ, name67, true, true, "[61449]"},
        {"a name of 80 characters does not fit", REG_SZ, name68, true, true, kEnglishName},
        // 256 bytes fill the panel's buffer without a NUL: too long for any name.
        {"256 bytes without NUL", REG_BINARY, std::string(256, 'D'), false, false, kEnglishName},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        reg::DeleteValue(kLanguageKey, u"Language", HKEY_LOCAL_MACHINE);
        for (const auto& entry : std::filesystem::directory_iterator(Fs("C/Windows"))) {
            std::string file = entry.path().filename().string();
            if (file.rfind("Lintext_", 0) == 0 || file.rfind("Linform_", 0) == 0) {
                if (file != "Lintext_XX.dll" && file != "Linform_XX.dll")
                    std::filesystem::remove(entry.path());
            }
        }
        if (row.text && row.language.size() < 200)
            CopyInDevice("C/Windows/Lintext_XX.dll", "C/Windows/Lintext_" + row.language + ".dll");
        if (row.form && row.language.size() < 200)
            CopyInDevice("C/Windows/Linform_XX.dll", "C/Windows/Linform_" + row.language + ".dll");
        if (row.type != REG_NONE) {
            std::vector<BYTE> bytes(row.language.begin(), row.language.end());
            if (row.type == REG_SZ) {  // stored as the platform stores text: UTF-16 with its NUL
                bytes.clear();
                for (char c : row.language) bytes.insert(bytes.end(), {static_cast<BYTE>(c), 0});
                bytes.insert(bytes.end(), {0, 0});
            }
            reg::Set(kLanguageKey, u"Language", row.type, bytes.data(),
                     static_cast<DWORD>(bytes.size()), HKEY_LOCAL_MACHINE);
        }
        std::string listed = Listed();
        EXPECT_EQ(listed.substr(0, listed.find('\t')), row.listed);
    }
}

}  // namespace
