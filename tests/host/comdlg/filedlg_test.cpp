// The file dialogs answered from HOST_ANSWERS: the names they give back, the names they refuse
// as the platform's dialog does, cancel, and the record in run/ui.log; and the Open box on the
// display.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/wait.h"

namespace {

class FileDialogTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The dialogs move the process's current directory.
        host::ResetCurrentDirectory();
        std::filesystem::create_directories(Fs("My Documents"));
        std::ofstream(Fs("My Documents/old.txt")) << "x";
    }
    void TearDown() override {
        host::ResetCurrentDirectory();
        DeviceTest::TearDown();
    }
    // The lines of run/ui.log that record file dialogs.
    std::vector<std::string> DialogLines() const {
        std::vector<std::string> lines;
        std::string log = UiLog();
        for (size_t at = 0; at < log.size();) {
            size_t end = log.find('\n', at);
            std::string line = log.substr(at, end - at);
            if (line.find("FileName pid=") != std::string::npos) lines.push_back(line);
            at = end == std::string::npos ? log.size() : end + 1;
        }
        return lines;
    }
    static std::u16string CurrentDirectory() {
        char16_t buffer[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, buffer);
        return buffer;
    }
};

// The export of a log: the 8-bit call with one "*.txt" filter, a proposed name, a title, 256
// characters of room and the three flags.
TEST_F(FileDialogTest, SaveAsForAnExportGivesTheFullPathAndRecordsTheQuestion) {
    SetAnswers("\\My Documents\\calls.txt\n");
    char filter[64];
    snprintf(filter, sizeof filter, "%s (*.txt)%c*.txt%c", "CSV Text Files", 0, 0);
    char file[256] = "20261216221500.txt";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = 0x00400012;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = 256;
    ofn.lpstrTitle = "Select Name for CSV File";
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    ASSERT_TRUE(GetSaveFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_STREQ(file, "\\My Documents\\calls.txt");
    EXPECT_EQ(ofn.nFileOffset, 14);
    EXPECT_EQ(ofn.nFileExtension, 20);
    EXPECT_EQ(ofn.nFilterIndex, 1u);
    // The platform's dialog leaves the current directory in the chosen folder.
    EXPECT_EQ(CurrentDirectory(), u"\\My Documents");

    auto lines = DialogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("GetSaveFileName pid=", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" owner=0x00400012 title=\"Select Name for CSV File\" "
                            "filter=\"CSV Text Files (*.txt)\\0*.txt\" file=\"20261216221500.txt\" "
                            "dir=\"\" flags=0x00080804 answer=\"\\\\My Documents\\\\calls.txt\""),
              std::string::npos)
        << lines[0];
}

TEST_F(FileDialogTest, CancelAnswersFalseWithNoExtendedError) {
    char16_t file[64] = u"proposed.txt";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = file;
    ofn.nMaxFile = 64;
    // (Without HOST_ANSWERS the dialog is on the display: OpenBoxIsAnsweredFromTheDisplay.)
    SetAnswers("cancel\n");
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // The end of the answers is a cancel too.
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(std::u16string(file), u"proposed.txt");
    EXPECT_EQ(CurrentDirectory(), u"\\");

    auto lines = DialogLines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_NE(line.find("title=\"Save As\" filter=\"\" file=\"proposed.txt\""),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(" answer=CANCEL"), std::string::npos) << line;
    }
}

// What the dialog makes of each answer: the path it gives back, or the refusals (recorded, and
// answered by the next line, as a person picks again) before it.
TEST_F(FileDialogTest, AnswersAreResolvedOrRefusedAsThePlatformDoes) {
    struct Case {
        bool save;
        DWORD flags;
        const char16_t* initialDir;
        const char16_t* defExt;
        std::string answers;
        const char16_t* picked;  // null: cancelled
        std::vector<std::string> refused;
    } cases[] = {
        // A missing folder with OFN_PATHMUSTEXIST: refused, the next answer taken.
        {true,
         OFN_PATHMUSTEXIST,
         nullptr,
         nullptr,
         "\\Missing\\a.txt\n\\My Documents\\a.txt\n",
         u"\\My Documents\\a.txt",
         {"refused=3"}},
        // Without the flag the name stands (the caller's create fails later).
        {true, 0, nullptr, nullptr, "\\Missing\\a.txt\n", u"\\Missing\\a.txt", {}},
        // Refused, then cancelled.
        {true,
         OFN_PATHMUSTEXIST,
         nullptr,
         nullptr,
         "\\Missing\\a.txt\nCANCEL\n",
         nullptr,
         {"refused=3"}},
        // The proposed name in the initial folder; a relative answer likewise.
        {true,
         OFN_PATHMUSTEXIST,
         u"\\My Documents",
         nullptr,
         "DEFAULT\n",
         u"\\My Documents\\proposed.txt",
         {}},
        {true,
         OFN_PATHMUSTEXIST,
         u"\\My Documents",
         nullptr,
         "sub.csv\n",
         u"\\My Documents\\sub.csv",
         {}},
        // The default extension only where the name has none.
        {true,
         0,
         u"\\My Documents",
         u"txt",
         "calls\ncalls.csv\n",
         u"\\My Documents\\calls.txt",
         {}},
        // A folder, or a name that cannot be a file's, is refused whatever the flags.
        {true,
         0,
         nullptr,
         nullptr,
         "\\My Documents\nbad|name.txt\n\\ok.txt\n",
         u"\\ok.txt",
         {"refused=267", "refused=123"}},
        // Opening: a missing file with OFN_FILEMUSTEXIST is refused.
        {false,
         OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
         nullptr,
         nullptr,
         "\\My Documents\\none.txt\n\\my documents\\OLD.TXT\n",
         u"\\my documents\\OLD.TXT",
         {"refused=2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        TearDown();
        SetUp();
        SetAnswers(c.answers);
        char16_t file[MAX_PATH] = u"proposed.txt";
        char16_t title[16] = {};
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFile = file;
        ofn.nMaxFile = MAX_PATH;
        ofn.lpstrFileTitle = title;
        ofn.nMaxFileTitle = 16;
        ofn.lpstrInitialDir = c.initialDir;
        ofn.lpstrDefExt = c.defExt;
        ofn.Flags = c.flags | OFN_NOCHANGEDIR;
        BOOL ok = c.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        auto lines = DialogLines();
        ASSERT_EQ(lines.size(), c.refused.size() + 1);
        for (size_t i = 0; i < c.refused.size(); ++i)
            EXPECT_NE(lines[i].find(c.refused[i]), std::string::npos) << lines[i];
        if (c.picked == nullptr) {
            EXPECT_FALSE(ok);
            EXPECT_NE(lines.back().find("answer=CANCEL"), std::string::npos);
            continue;
        }
        ASSERT_TRUE(ok);
        std::u16string picked = c.picked;
        EXPECT_EQ(std::u16string(file), picked);
        EXPECT_EQ(std::u16string(title), picked.substr(picked.find_last_of(u'\\') + 1));
        EXPECT_EQ(ofn.nFileOffset, picked.find_last_of(u'\\') + 1);
        EXPECT_EQ(lines.back().find("refused="), std::string::npos) << lines.back();
        EXPECT_EQ(lines.back().rfind(c.save ? "GetSaveFileName" : "GetOpenFileName", 0), 0u);
        // OFN_NOCHANGEDIR keeps the current directory.
        EXPECT_EQ(CurrentDirectory(), u"\\");
    }
}

TEST_F(FileDialogTest, RecordsAndRoomsThatCannotServeAreFailures) {
    SetAnswers("\\My Documents\\a rather long name.txt\n\\My Documents\\x.txt\n");
    char16_t file[64] = u"p.txt";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn - 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = 64;
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
    // The record without its last members, as older callers have it, serves.
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    ofn.nMaxFile = 0;
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_INITIALIZATION));
    // A name longer than the room: the room needed in the first two bytes.
    ofn.nMaxFile = 20;
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
    WORD need = 0;
    memcpy(&need, file, sizeof need);
    EXPECT_EQ(need, std::u16string(u"\\My Documents\\a rather long name.txt").size() + 1);

    char small[20] = "p.txt";
    OPENFILENAMEA a{};
    a.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    a.lpstrFile = small;
    a.nMaxFile = 20;
    ASSERT_TRUE(GetSaveFileNameA(&a));
    EXPECT_STREQ(small, "\\My Documents\\x.txt");
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

}  // namespace

// The import of a settings file: the 8-bit open dialog with a filter of two description and
// pattern pairs, a proposed name, a three-letter default extension, a title and the five flags.
// A missing file is refused, a name without extension gets the default one, and the current
// directory stays where it was.
TEST_F(FileDialogTest, OpenForAnImportTakesAnExistingFileAndKeepsTheDirectory) {
    std::ofstream(Fs("My Documents/carrier.ini")) << "[Settings]\n";
    SetAnswers("\\My Documents\\missing.ini\n\\My Documents\\carrier\n");
    const char filter[] = "Settings Files (*.ini)\0*.ini\0All Files (*.*)\0*.*\0";
    char file[MAX_PATH] = "client.ini";
    char title[32] = {};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.lpstrDefExt = "ini";
    ofn.lpstrTitle = "Import Settings";
    ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                OFN_FILEMUSTEXIST;
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_STREQ(file, "\\My Documents\\carrier.ini");
    EXPECT_STREQ(title, "carrier.ini");
    EXPECT_EQ(ofn.nFileOffset, 14);
    EXPECT_EQ(ofn.nFileExtension, 22);
    EXPECT_EQ(CurrentDirectory(), u"\\");

    auto lines = DialogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("GetOpenFileName pid=", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("refused=2"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" title=\"Import Settings\" filter=\"Settings Files (*.ini)\\0*.ini\\0"
                            "All Files (*.*)\\0*.*\" file=\"client.ini\" "),
              std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[1].find("refused="), std::string::npos) << lines[1];

    // Cancelled: FALSE with no extended error, the buffer as it was.
    SetAnswers("CANCEL\n");
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_STREQ(file, "\\My Documents\\carrier.ini");
}

namespace {

// Without scripted answers the Open box is on the display: the filter's descriptions to choose
// from, the proposed name, a refused name told in a message box while the box stays, and the
// chosen type given back. A person's steps are the messages its controls send.
TEST_F(FileDialogTest, OpenBoxIsAnsweredFromTheDisplay) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    unsetenv("HOST_ANSWERS");
    std::filesystem::create_directories(Fs("C/Provision"));
    std::ofstream(Fs("C/Provision/carrier.ini")) << "[x]\r\n";
    const std::u16string before = CurrentDirectory();

    std::string steps;  // what the person saw, for the checks after the dialog
    std::thread person([&] {
        // The box is shown once it is ready.
        HWND box = 0;
        if (!testing_support::WaitFor([&] {
                box = FindWindowW(nullptr, u"Import");
                return box != 0 && IsWindowVisible(box);
            }))
            return;
        HWND types = GetDlgItem(box, 0x470), name = GetDlgItem(box, 0x480);
        WCHAR text[128] = {};
        for (LRESULT i = 0; i < SendMessageW(types, CB_GETCOUNT, 0, 0); ++i) {
            SendMessageW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            steps += host::WideToUtf8(text) + ";";
        }
        steps += "chosen " + std::to_string(SendMessageW(types, CB_GETCURSEL, 0, 0)) + ";";
        GetWindowTextW(name, text, 128);
        steps += "name " + host::WideToUtf8(text) + ";";
        SetWindowTextW(name, u"C:\\Provision\\missing.ini");
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        HWND told = 0;
        if (!testing_support::WaitFor(
                [&] { return (told = FindWindowW(u"HostMessageBox", nullptr)) != 0; }))
            return;
        steps += "told;";
        PostMessageW(told, WM_CLOSE, 0, 0);
        testing_support::WaitFor([&] { return !IsWindow(told); });
        SetWindowTextW(name, u"C:\\Provision\\carrier.ini");
        SendMessageW(types, CB_SETCURSEL, 0, 0);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    char filter[] = "Settings (*.ini)\0*.ini\0All files (*.*)\0*.*\0";
    char file[256] = "hvclient.ini";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 2;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrTitle = "Import";
    ofn.lpstrDefExt = "ini";
    ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                OFN_FILEMUSTEXIST;
    const BOOL picked = GetOpenFileNameA(&ofn);
    person.join();
    EXPECT_EQ(steps, "Settings (*.ini);All files (*.*);chosen 1;name hvclient.ini;told;");
    ASSERT_TRUE(picked) << CommDlgExtendedError();
    EXPECT_STREQ(file, "C:\\Provision\\carrier.ini");
    EXPECT_EQ(ofn.nFilterIndex, 1u);
    EXPECT_EQ(ofn.nFileOffset, 13);
    EXPECT_EQ(CurrentDirectory(), before);
    const auto lines = DialogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("answer=\"C:\\\\Provision\\\\missing.ini\" refused=2"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("answer=\"C:\\\\Provision\\\\carrier.ini\""), std::string::npos)
        << lines[1];

    // Cancelled.
    std::thread canceller([&] {
        HWND box = 0;
        if (testing_support::WaitFor([&] { return (box = FindWindowW(nullptr, u"Import")) != 0; }))
            PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    canceller.join();
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_STREQ(file, "C:\\Provision\\carrier.ini");
}

}  // namespace
