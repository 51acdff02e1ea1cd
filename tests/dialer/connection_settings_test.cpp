// The Connection Settings dialog in this process over the device registry, driven by the
// messages its controls send: new entries and their names, saving (the password sealed),
// renaming, deleting, the questions on leaving unsaved changes, and a failed save that keeps
// the user on the entry with the edits.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device_files.h"
#include "dialer/app/ConnectionManager.h"
#include "dialer/app/DialerApp.h"
#include "dialer/app/dialogs/ConnectionSettingsDialog.h"
#include "dialer/core/Resources.h"
#include "host/text.h"
#include "scripted_engine.h"
#include "stored_text.h"
#include "support/device_fixture.h"
#include "support/registry.h"

namespace {

namespace reg = testing_support::registry;

// Parent of the numbered entry keys. The same path is used under both hives: the tests put "New
// Connection" under the machine's and "Work" and "Home" under the user's. The user's key also
// holds "Last", the highest entry number handed out.
const std::u16string kEntries = u"Software\\Corvex\\Corvex Dialer\\3.00.000\\Connectoids";
const std::u16string kDevices = u"Software\\Corvex\\Corvex Dialer\\3.00.000\\Devices";

// The number is the key's name as text, so Entry(u"3") ends in "\Connectoids\3". It has nothing to
// do with the entry's display name or its place in the list.
std::u16string Entry(const std::u16string& number) {
    return kEntries + u"\\" + number;
}

using dialer_tests::StoredText;

// Gives 0xBAD when the value is missing, is not a REG_DWORD or is not four bytes long, so a bad
// value shows up as a failed comparison in the test. No test may therefore expect 0xBAD as a real
// value.
DWORD StoredDword(HKEY hive, const std::u16string& path, const char16_t* name) {
    const reg::Value value = reg::Read(path, name, hive);
    if (value.rc != ERROR_SUCCESS || value.type != REG_DWORD || value.bytes.size() != 4)
        return 0xBAD;
    DWORD out = 0;
    std::memcpy(&out, value.bytes.data(), 4);
    return out;
}

// An entry key with every value the dialer writes; `control` its permission bits.
void PutEntry(HKEY hive, const std::u16string& number, std::u16string_view name, DWORD control,
              std::u16string_view phone = u"5550000") {
    const std::u16string path = Entry(number);
    reg::SetString(path, u"Name", name, hive);
    reg::SetString(path, u"PhoneNumber", phone, hive);
    // Both numbers start out equal, so a test sees from PhoneNumber alone whether a save changed
    // what is dialled.
    reg::SetString(path, u"DisplayPhone", phone, hive);
    reg::SetDword(path, u"Control", control, hive);
    // These values are written empty rather than left out, because saving over an entry that lacks
    // them fails. AFailedSaveKeepsTheEdits builds such an entry by hand for that reason.
    for (const char16_t* value : {u"Device", u"Domain", u"Optimization", u"UserName"})
        reg::SetString(path, value, u"", hive);
    // Stored as a string here, whereas a password saved by the dialog is REG_BINARY, so the type
    // tells the two apart.
    reg::SetString(path, u"Password", u"", hive);
}

// The dialog with its lists open to the test.
class TestSettingsDialog : public CConnectionSettingsDialog {
public:
    using CConnectionSettingsDialog::CConnectionSettingsDialog;
    // Run modally, these edits are made once it is open, then Enter is pressed and then, should
    // the dialog still be open, Close.
    std::function<void(HWND)> onOpen;
    // The base class runs first, so the controls exist and are filled before onOpen edits them.
    // Dialogs opened through Open() leave onOpen empty and get no posted commands.
    BOOL OnInitDialog() override {
        BOOL result = CConnectionSettingsDialog::OnInitDialog();
        if (onOpen) {
            onOpen(m_hWnd);
            // Posted, not sent, so both commands wait until initialisation is over and are then
            // handled in this order. The result of DoModal tells what Enter did: IDOK when it
            // closed the dialog, IDCANCEL when the dialog stayed open and the second command had
            // to close it.
            PostMessage(WM_COMMAND, IDOK, 0);
            PostMessage(WM_COMMAND, IDCANCEL, 0);
        }
        return result;
    }
};

// Runs the dialog modeless in the test's own process. SetUp prepares the device and the engine, a
// test adds its entries to the registry, and Open() then loads them and creates the window. The
// helpers and fields are public because the case functions of SaveRenameAndDelete reach them
// through a reference to this class, which protected access would not allow.
class ConnectionSettingsTest : public testing_support::ModulePathTest {
protected:
    void SetUp() override {
        ModulePathTest::SetUp();
        // Windows XP: the engine's device names are listed as they are.
        SetProfile("Device", "PlatformId", "2");
        SetProfile("Device", "OSMajor", "5");
        SetProfile("Device", "OSMinor", "1");
        reg::CreateKey(kDevices + u"\\@All", HKEY_LOCAL_MACHINE);
        // Names the scripted engine reports; tests pick "Test Modem" from the device list by this
        // text.
        engine_.devices = {"Test Modem", "Other Modem"};
        // The machine's "New Connection" is the item from which a new entry is started. It stays
        // in place when a test clears the user's entries, so each reopened dialog offers it again.
        PutEntry(HKEY_LOCAL_MACHINE, u"1", u"New Connection", 0xFFFFFFFF);
        // A fatal failure here keeps the test body from running; Open() hands the resource handle
        // to the manager's Load.
        ASSERT_TRUE(app_.LoadResourceLibrary());
    }
    void TearDown() override {
        // A test may end with its window still open, and dialog_ is null when it was skipped
        // before Open() made one. The window goes first, then the dialog object, then the manager
        // it was built on.
        if (dialog_ && dialog_->m_hWnd != 0) dialog_->DestroyWindow();
        dialog_.reset();
        manager_.reset();
        ModulePathTest::TearDown();
    }

public:
    // The manager loaded from the registry as it now is, and the dialog made on it.
    bool Open(const char* initial = "") {
        // Checked before anything is built, so that callers can skip on a false result.
        if (!testing_support::HaveDisplay()) return false;
        // Assigning here destroys the previous manager while the previous dialog object still
        // exists, so a test that opens again must first destroy the old window.
        manager_ = std::make_unique<CConnectionManager>();
        // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and
        // cannot be used in a function returning bool.
        EXPECT_EQ(manager_->Load(app_.GetResourceHandle(), &engine_, nullptr), 1);
        dialog_ = std::make_unique<TestSettingsDialog>(*manager_);
        // Has to come before Create, which runs OnInitDialog, where the dialog settles what it
        // opens on.
        dialog_->SetInitialSelection(initial);
        return dialog_->Create(IDD_CONNECTION_SETTINGS) != FALSE;
    }

    HWND Item(int id) const { return GetDlgItem(*dialog_, id); }
    std::string Text(HWND window) const {
        char text[512] = {};
        GetWindowTextA(window, text, sizeof text);
        return text;
    }
    std::string Text(int id) const { return Text(Item(id)); }
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
    // Reads the list in the order shown, not in key order: with "Work" in key 1 and "Home" in key
    // 2 the result is Home, New Connection, Work.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        const int count =
            static_cast<int>(SendMessageA(Item(IDC_SETTINGS_CONNECTION), CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[300] = {};
            // CB_GETLBTEXT is given no buffer size, so a list text has to fit the 300 bytes with
            // its terminator.
            SendMessageA(Item(IDC_SETTINGS_CONNECTION), CB_GETLBTEXT, i,
                         reinterpret_cast<LPARAM>(text));
            names.emplace_back(text);
        }
        return names;
    }
    // Reports the selected list item, not the text in the combo box's edit field. After TypeName
    // it shows a new name only if the dialog has also changed the item and kept it selected.
    std::string Selected(int id) const {
        const LRESULT at = SendMessageA(Item(id), CB_GETCURSEL, 0, 0);
        if (at == CB_ERR) return "(none)";
        char text[300] = {};
        SendMessageA(Item(id), CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
        return text;
    }
    // Delivers the notification to the dialog as the control would. It is sent, so the handling,
    // message boxes included, is finished on return. The control's enabled state is not consulted:
    // a click on a disabled button still reaches the handler.
    void Command(int id, int code) {
        SendMessageA(*dialog_, WM_COMMAND, MAKEWPARAM(id, code), static_cast<LPARAM>(Item(id)));
    }
    // The user picks the list item of that text.
    void Choose(int id, const char* text) {
        // Starting at -1 searches the whole list. The match is on the full text but ignores case.
        const LRESULT at = SendMessageA(Item(id), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(text));
        // Leaves only this helper on failure; the calling test goes on.
        ASSERT_NE(at, CB_ERR) << text;
        // CB_SETCURSEL raises no notification by itself, so the CBN_SELCHANGE below is what makes
        // the dialog react.
        SendMessageA(Item(id), CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        Command(id, CBN_SELCHANGE);
    }
    // Typing into an edit: its text changes and it says so.
    void Type(int id, const char* text) { SetWindowTextA(Item(id), text); }
    // Typing into the entry list's own field.
    void TypeName(const char* text) {
        // The edit field is a child window of the combo box and has no dialog item number of its
        // own to look up. Setting its text makes it report the change to the combo box, which
        // passes it on to the dialog.
        HWND field = GetWindow(Item(IDC_SETTINGS_CONNECTION), GW_CHILD);
        ASSERT_NE(field, HWND(0));
        SetWindowTextA(field, text);
    }
    void Click(int id) { Command(id, BN_CLICKED); }

    // Members are destroyed in reverse order, so the application and the engine, to which the
    // manager is given a pointer, outlive the manager, and the manager outlives the dialog.
    CDialerApp app_;
    ScriptedEngine engine_;
    std::unique_ptr<CConnectionManager> manager_;
    std::unique_ptr<TestSettingsDialog> dialog_;
};

// A new entry is named after the entries there are, case ignored; saved, it is the user's next
// key with every permission, its password sealed, and the next new entry is numbered on.
TEST_F(ConnectionSettingsTest, NewEntriesAreNamedOnAndSavedToTheNextKey) {
    // The number comes from the names in use, not from how many there are. "my connection #2"
    // blocks "#2" despite its case, giving "#3", while a lone "My Connection #2" leaves the plain
    // name free.
    struct Case {
        std::vector<std::u16string> existing;  // the user's entries
        const char* named;
    } cases[] = {
        {{}, "My Connection"},
        {{u"My Connection"}, "My Connection #2"},
        {{u"My Connection", u"my connection #2"}, "My Connection #3"},
        {{u"My Connection #2"}, "My Connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        // Drops the entries and the "Last" value of the previous case, so key numbers start again
        // from 1.
        reg::DeleteKey(kEntries, HKEY_CURRENT_USER);
        for (size_t i = 0; i < c.existing.size(); ++i)
            PutEntry(HKEY_CURRENT_USER, host::Utf8ToWide(std::to_string(i + 1)), c.existing[i],
                     0xFFFFFFFF);
        if (!c.existing.empty())
            reg::SetDword(kEntries, u"Last", static_cast<DWORD>(c.existing.size()),
                          HKEY_CURRENT_USER);
        if (!Open()) GTEST_SKIP() << testing_support::kNoDisplay;
        Choose(IDC_SETTINGS_CONNECTION, "New Connection");
        // The chosen item itself has turned into the named new entry, so "New Connection" is no
        // longer what is selected.
        EXPECT_EQ(Selected(IDC_SETTINGS_CONNECTION), c.named);
        EXPECT_TRUE(dialog_->IsNewEntry());
        for (int id :
             {IDC_SETTINGS_DEVICE, IDC_SETTINGS_PHONE, IDC_SETTINGS_OPTIMIZATION, IDC_SETTINGS_USER,
              IDC_SETTINGS_PASSWORD, IDC_SETTINGS_DOMAIN, IDC_SETTINGS_DELETE})
            EXPECT_TRUE(Enabled(id)) << id;
        EXPECT_EQ(Selected(IDC_SETTINGS_OPTIMIZATION), " - None -");
        // Starting an entry does not count as a change; Save waits for the first edit.
        EXPECT_FALSE(Enabled(IDC_SETTINGS_SAVE));

        Type(IDC_SETTINGS_PHONE, "5551234");
        Choose(IDC_SETTINGS_DEVICE, "Test Modem");
        Type(IDC_SETTINGS_USER, "work");
        Type(IDC_SETTINGS_PASSWORD, "n3w-pw");
        EXPECT_TRUE(dialog_->IsModified());
        EXPECT_TRUE(Enabled(IDC_SETTINGS_SAVE));
        Click(IDC_SETTINGS_SAVE);
        EXPECT_FALSE(dialog_->IsModified());
        EXPECT_FALSE(dialog_->IsNewEntry());
        EXPECT_FALSE(Enabled(IDC_SETTINGS_SAVE));

        // The key number follows "Last", not the name. Two existing entries give key 3; with none
        // there is no "Last" and the entry goes to key 1. In the fourth case the entry named
        // without a number still goes to key 2.
        const DWORD last = static_cast<DWORD>(c.existing.size() + 1);
        const std::u16string key = Entry(host::Utf8ToWide(std::to_string(last)));
        EXPECT_EQ(StoredDword(HKEY_CURRENT_USER, kEntries, u"Last"), last);
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, key, u"Name"), c.named);
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, key, u"PhoneNumber"), "5551234");
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, key, u"DisplayPhone"), "5551234");
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, key, u"Device"), "Test Modem");
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, key, u"UserName"), "work");
        EXPECT_EQ(StoredDword(HKEY_CURRENT_USER, key, u"Control"), 0xFFFFFFFFu);
        EXPECT_EQ(reg::Read(key, u"Password", HKEY_CURRENT_USER).type, DWORD{REG_BINARY});
        // The binary type alone would not show that the password is sealed, so the device's files
        // are searched for its text as well.
        EXPECT_EQ(dialer_tests::FilesHolding(Device(), "n3w-pw"), std::vector<std::string>{});

        // Saved, the entry stays when another is chosen; the next new one is numbered on.
        Choose(IDC_SETTINGS_CONNECTION, "New Connection");
        const std::vector<std::string> names = Entries();
        // Had the entry still counted as new, choosing "New Connection" could have replaced it in
        // the list.
        EXPECT_NE(std::find(names.begin(), names.end(), c.named), names.end());
        EXPECT_NE(Selected(IDC_SETTINGS_CONNECTION), c.named);
        dialog_->DestroyWindow();
    }
    // The log is not cleared between cases, so this covers them all: no message box came up in
    // any.
    EXPECT_EQ(UiLog(), "");
}

// Saving, renaming and deleting, each answered as the case says; the registry and the list
// afterwards.
TEST_F(ConnectionSettingsTest, SaveRenameAndDelete) {
    // Every case starts from "Work" in key 1 with 5550000 and "Home" in key 2 with 5551111, and
    // the dialog open on "Work". The expected name and phone are those of key 1, whatever entry
    // the case ends on.
    struct Case {
        const char* what;
        // The cases clear one bit at a time: bit 0 lets the name be changed (0xFFFFFFFE clears
        // it), bit 3 the dialled number (~8u), and bit 5 lets the entry be deleted (~32u).
        DWORD control;  // of the user's entry "Work"
        std::function<void(ConnectionSettingsTest&)> act;
        // One line for each message box, in the order they appear; empty where none is expected.
        const char* answers;
        const char* name;   // the key's Name afterwards, "missing" when deleted
        const char* phone;  // its PhoneNumber
        const char* asked;  // a text of the message boxes, or "" for none
    } cases[] = {
        {"a changed phone number is saved as dialled and shown", 0xFFFFFFFF,
         [](ConnectionSettingsTest& t) {
             t.Type(IDC_SETTINGS_PHONE, "5559999");
             t.Click(IDC_SETTINGS_SAVE);
         },
         "", "Work", "5559999", ""},
        {"without bit 3 the dialled number stays", 0xFFFFFFFF & ~8u,
         [](ConnectionSettingsTest& t) {
             EXPECT_FALSE(t.Enabled(IDC_SETTINGS_PHONE));
             // Another field is changed so that there is something to save; the stored number must
             // come through that save untouched.
             t.Type(IDC_SETTINGS_USER, "someone");
             t.Click(IDC_SETTINGS_SAVE);
         },
         "", "Work", "5550000", ""},
        {"a rename enables Save without the modified flag, and saves the name", 0xFFFFFFFF,
         [](ConnectionSettingsTest& t) {
             t.TypeName("Job");
             EXPECT_TRUE(t.Enabled(IDC_SETTINGS_SAVE));
             // A changed name is tracked apart from the other fields: it enables Save but does not
             // set the modified flag. That is why the next rename case can move to "Home" without
             // a question, and why its new name is lost.
             EXPECT_FALSE(t.dialog_->IsModified());
             EXPECT_EQ(t.Selected(IDC_SETTINGS_CONNECTION), "Job");
             t.Click(IDC_SETTINGS_SAVE);
             // Saved under its new name, a second change goes to the same key.
             t.Type(IDC_SETTINGS_PHONE, "5558888");
             t.Click(IDC_SETTINGS_SAVE);
         },
         "", "Job", "5558888", ""},
        {"a rename without saving: choosing another entry does not ask", 0xFFFFFFFF,
         [](ConnectionSettingsTest& t) {
             t.TypeName("Job");
             t.Choose(IDC_SETTINGS_CONNECTION, "Home");
             EXPECT_EQ(t.Selected(IDC_SETTINGS_CONNECTION), "Home");
         },
         "", "Work", "5550000", ""},
        {"without bit 0 the name cannot be changed", 0xFFFFFFFE,
         [](ConnectionSettingsTest& t) {
             t.TypeName("Job");
             // The typed text does not reach the list, so the entry keeps its name and Save stays
             // off.
             EXPECT_EQ(t.Selected(IDC_SETTINGS_CONNECTION), "Work");
             EXPECT_FALSE(t.Enabled(IDC_SETTINGS_SAVE));
         },
         "", "Work", "5550000", ""},
        {"a change undone disables Save again", 0xFFFFFFFF,
         [](ConnectionSettingsTest& t) {
             t.Type(IDC_SETTINGS_DOMAIN, "CORP");
             EXPECT_TRUE(t.Enabled(IDC_SETTINGS_SAVE));
             // Save depends on whether the fields differ from the entry, not on whether something
             // was typed, so putting the old text back turns it off and leaving raises no
             // question.
             t.Type(IDC_SETTINGS_DOMAIN, "");
             EXPECT_FALSE(t.Enabled(IDC_SETTINGS_SAVE));
             t.Choose(IDC_SETTINGS_CONNECTION, "Home");
         },
         "", "Work", "5550000", ""},
        {"another entry with unsaved changes: Yes saves them", 0xFFFFFFFF,
         [](ConnectionSettingsTest& t) {
             t.Type(IDC_SETTINGS_PHONE, "5557777");
             t.Choose(IDC_SETTINGS_CONNECTION, "Home");
             EXPECT_EQ(t.Selected(IDC_SETTINGS_CONNECTION), "Home");
         },
         "YES\n", "Work", "5557777", "Do you wish to save your changes?"},
        {"another entry with unsaved changes: No drops them", 0xFFFFFFFF,
         [](ConnectionSettingsTest& t) {
             t.Type(IDC_SETTINGS_PHONE, "5557777");
             t.Choose(IDC_SETTINGS_CONNECTION, "Home");
             EXPECT_EQ(t.Selected(IDC_SETTINGS_CONNECTION), "Home");
             // This is Home's own number; the dropped edit has not been carried over to the newly
             // chosen entry.
             EXPECT_EQ(t.Text(IDC_SETTINGS_PHONE), "5551111");
         },
         "NO\n", "Work", "5550000", "Do you wish to save your changes?"},
        {"Delete, Yes: the key goes and the first entry is shown", 0xFFFFFFFF,
         [](ConnectionSettingsTest& t) {
             t.Click(IDC_SETTINGS_DELETE);
             // "New Connection" remains because it belongs to the machine's hive.
             EXPECT_EQ(t.Entries(), (std::vector<std::string>{"Home", "New Connection"}));
             EXPECT_EQ(t.Selected(IDC_SETTINGS_CONNECTION), "Home");
             EXPECT_EQ(t.Text(IDC_SETTINGS_PHONE), "5551111");
         },
         "YES\n", "missing", "missing", "Do you wish to permanently delete this connection?"},
        {"Delete, No", 0xFFFFFFFF, [](ConnectionSettingsTest& t) { t.Click(IDC_SETTINGS_DELETE); },
         "NO\n", "Work", "5550000", "Do you wish to permanently delete this connection?"},
        {"without bit 5 there is no Delete", 0xFFFFFFFF & ~32u,
         [](ConnectionSettingsTest& t) {
             EXPECT_FALSE(t.Enabled(IDC_SETTINGS_DELETE));
             // The click arrives even though the button is disabled, so this checks that the
             // handler itself refuses: no question appears and the key stays.
             t.Click(IDC_SETTINGS_DELETE);
         },
         "", "Work", "5550000", ""},
        {"a started entry is dropped by Delete", 0xFFFFFFFF,
         [](ConnectionSettingsTest& t) {
             t.Choose(IDC_SETTINGS_CONNECTION, "New Connection");
             t.Type(IDC_SETTINGS_PHONE, "5554444");
             t.Click(IDC_SETTINGS_DELETE);
             // A started entry has no key yet, so Delete only removes it from the list, where "New
             // Connection" appears again. Key 1 is untouched, though the same question is asked.
             EXPECT_EQ(t.Entries(), (std::vector<std::string>{"Home", "New Connection", "Work"}));
             EXPECT_EQ(t.Selected(IDC_SETTINGS_CONNECTION), "Home");
             EXPECT_EQ(t.Text(IDC_SETTINGS_PHONE), "5551111");
             EXPECT_FALSE(t.dialog_->IsModified());
         },
         "YES\n", "Work", "5550000", "Do you wish to permanently delete this connection?"},
        {"a blank name is refused", 0xFFFFFFFF,
         [](ConnectionSettingsTest& t) {
             t.TypeName("");
             t.Click(IDC_SETTINGS_SAVE);
         },
         "OK\n", "Work", "5550000", "No service name given, it cannot be blank."},
        {"a name of blanks is refused", 0xFFFFFFFF,
         [](ConnectionSettingsTest& t) {
             // Blanks count as no name, so the refusal is the same as for an empty field.
             t.TypeName("   ");
             t.Click(IDC_SETTINGS_SAVE);
         },
         "OK\n", "Work", "5550000", "No service name given, it cannot be blank."},
        {"a started entry renamed to an existing name's key is saved new", 0xFFFFFFFF,
         [](ConnectionSettingsTest& t) {
             t.Choose(IDC_SETTINGS_CONNECTION, "New Connection");
             t.TypeName("Office");
             EXPECT_EQ(t.Selected(IDC_SETTINGS_CONNECTION), "Office");
             t.Click(IDC_SETTINGS_SAVE);
             // "Last" is 2 here, so the new entry goes to key 3 and key 1 keeps "Work".
             EXPECT_EQ(StoredText(HKEY_CURRENT_USER, Entry(u"3"), u"Name"), "Office");
             t.Choose(IDC_SETTINGS_CONNECTION, "Home");
             const std::vector<std::string> names = t.Entries();
             EXPECT_NE(std::find(names.begin(), names.end(), "Office"), names.end());
         },
         "", "Work", "5550000", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reg::DeleteKey(kEntries, HKEY_CURRENT_USER);
        PutEntry(HKEY_CURRENT_USER, u"1", u"Work", c.control);
        PutEntry(HKEY_CURRENT_USER, u"2", u"Home", 0xFFFFFFFF, u"5551111");
        reg::SetDword(kEntries, u"Last", 2, HKEY_CURRENT_USER);
        // Each case's boxes and answers from the start.
        std::filesystem::remove(Device() / "run" / "ui.log");
        std::filesystem::remove(Device() / "run" / "answers.pos");
        SetAnswers(c.answers);
        if (!Open("Work")) GTEST_SKIP() << testing_support::kNoDisplay;
        EXPECT_EQ(Selected(IDC_SETTINGS_CONNECTION), "Work");
        EXPECT_FALSE(Enabled(IDC_SETTINGS_SAVE));
        c.act(*this);
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, Entry(u"1"), u"Name"), c.name);
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, Entry(u"1"), u"PhoneNumber"), c.phone);
        const std::string log = UiLog();
        // An empty text demands that no box appeared at all; otherwise it is enough that the
        // expected text occurs somewhere in the log.
        if (*c.asked == 0) {
            EXPECT_EQ(log, "");
        } else {
            EXPECT_NE(log.find(c.asked), std::string::npos) << log;
        }
        dialog_->DestroyWindow();
    }
}

// A save that fails after Yes (the entry's key lacks its values) says so and keeps the user on
// the entry with the edits: on choosing another entry, and on Enter, which leaves the dialog
// open. Close then closes without asking.
TEST_F(ConnectionSettingsTest, AFailedSaveKeepsTheEdits) {
    // Device, Domain, Optimization, UserName, Password and DisplayPhone are left out on purpose;
    // PutEntry would write them and the save would succeed.
    const std::u16string broken = Entry(u"1");
    reg::SetString(broken, u"Name", u"Broken", HKEY_CURRENT_USER);
    reg::SetString(broken, u"PhoneNumber", u"5550000", HKEY_CURRENT_USER);
    reg::SetDword(broken, u"Control", 0xFFFFFFFF, HKEY_CURRENT_USER);
    PutEntry(HKEY_CURRENT_USER, u"2", u"Home", 0xFFFFFFFF, u"5551111");
    // Two rounds of the same pair: Yes to saving, then OK to the failure message. The first is
    // used up by choosing "Home", the second by Enter in the modal dialog.
    SetAnswers("YES\nOK\nYES\nOK\n");
    if (!Open("Broken")) GTEST_SKIP() << testing_support::kNoDisplay;
    Type(IDC_SETTINGS_PHONE, "5556666");
    Choose(IDC_SETTINGS_CONNECTION, "Home");
    EXPECT_NE(UiLog().find("Attempt to save the new connection failed.  Please retry."),
              std::string::npos)
        << UiLog();
    // Choose had already moved the list to "Home", so the dialog must have set the selection back.
    EXPECT_EQ(Selected(IDC_SETTINGS_CONNECTION), "Broken");
    EXPECT_EQ(Text(IDC_SETTINGS_PHONE), "5556666");
    EXPECT_TRUE(dialog_->IsModified());
    EXPECT_TRUE(Enabled(IDC_SETTINGS_SAVE));
    dialog_->DestroyWindow();

    // Enter, run modally: the dialog stays until Close.
    TestSettingsDialog modal(*manager_);
    modal.SetInitialSelection(_T("Broken"));
    modal.onOpen = [](HWND dialog) { SetDlgItemTextA(dialog, IDC_SETTINGS_PHONE, "5556666"); };
    // IDCANCEL shows that Enter did not close the dialog; the Close posted after it did.
    EXPECT_EQ(modal.DoModal(), IDCANCEL);
    EXPECT_EQ(std::string(modal.GetEntry().szDisplayPhone), "5556666");
    EXPECT_TRUE(modal.IsModified());
    const std::string log = UiLog();
    size_t failures = 0;
    // Counts the failure messages in the whole log: one from choosing "Home" and one from Enter.
    for (size_t at = 0; (at = log.find("Please retry.", at)) != std::string::npos; ++at) ++failures;
    EXPECT_EQ(failures, 2u) << log;
}

// What the dialog opens on and what it lets the user touch: the entry named first, else the last
// connection; nothing without entries; a phonebook entry never saved or deleted; an active one
// with only its list and Delete. Help opens topic 137.
TEST_F(ConnectionSettingsTest, OpeningAndWhatMayBeEdited) {
    // The labels are listed too, as they are enabled and disabled together with their fields.
    const int kFields[] = {IDC_SETTINGS_DEVICE,      IDC_SETTINGS_PHONE,
                           IDC_SETTINGS_PHONE_LABEL, IDC_SETTINGS_OPTIMIZATION,
                           IDC_SETTINGS_USER,        IDC_SETTINGS_USER_LABEL,
                           IDC_SETTINGS_PASSWORD,    IDC_SETTINGS_PASSWORD_LABEL,
                           IDC_SETTINGS_DOMAIN,      IDC_SETTINGS_DOMAIN_LABEL};
    reg::DeleteKey(kEntries, HKEY_LOCAL_MACHINE);
    if (!Open()) GTEST_SKIP() << testing_support::kNoDisplay;
    // With no entries in either hive the list holds this one text in place of an entry, and the
    // entry behind it has no permission bits.
    EXPECT_EQ(Entries(), std::vector<std::string>{"No Corvex Vantelle Connections"});
    for (int id : kFields) EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_FALSE(Enabled(IDC_SETTINGS_SAVE));
    EXPECT_FALSE(Enabled(IDC_SETTINGS_DELETE));
    EXPECT_TRUE(Enabled(IDC_SETTINGS_CONNECTION));
    EXPECT_EQ(dialog_->GetEntry().dwControl, 0u);
    dialog_->DestroyWindow();

    PutEntry(HKEY_CURRENT_USER, u"1", u"Work", 0xFFFFFFFF);
    PutEntry(HKEY_CURRENT_USER, u"2", u"Home", 0xFFFFFFFF, u"5551111");
    reg::SetString(u"Software\\Corvex\\Corvex Dialer\\3.00.000", u"LastConnection", u"Home");
    // An entry known only to the engine, not to the registry. Its display number is left empty, so
    // the phone field later shows nothing although 444 is the number to dial.
    Connectoid phonebook{};
    phonebook.Clear();
    lstrcpyn(phonebook.szName, "Phone Work", 256);
    lstrcpyn(phonebook.szPhoneNumber, "444", 64);
    lstrcpyn(phonebook.szDevice, "Test Modem", 256);
    engine_.phonebook["Phone Work"] = phonebook;
    if (!Open()) GTEST_SKIP() << testing_support::kNoDisplay;
    EXPECT_EQ(Selected(IDC_SETTINGS_CONNECTION), "Home");
    EXPECT_EQ(Text(IDC_SETTINGS_PHONE), "5551111");
    for (int id : kFields) EXPECT_TRUE(Enabled(id)) << id;
    Click(IDC_SETTINGS_HELP);
    SendMessageA(*dialog_, WM_HELP, 0, 0);
    const std::string log = UiLog();
    const std::string help = "file=\"Corvex Dialer.chm\" command=15 data=137\n";
    const size_t first = log.find(help);
    ASSERT_NE(first, std::string::npos) << log;
    // Searching on from the first match proves that both the Help button and WM_HELP opened the
    // topic.
    EXPECT_NE(log.find(help, first + 1), std::string::npos) << log;

    Choose(IDC_SETTINGS_CONNECTION, "Phone Work");
    EXPECT_EQ(Text(IDC_SETTINGS_PHONE), "");
    for (int id : kFields) EXPECT_FALSE(Enabled(id)) << id;
    // Setting the text works on a disabled field too. The dialog then counts as modified, yet Save
    // must stay off because the entry may not be saved.
    Type(IDC_SETTINGS_PASSWORD, "changed");
    EXPECT_TRUE(dialog_->IsModified());
    EXPECT_FALSE(Enabled(IDC_SETTINGS_SAVE));
    EXPECT_FALSE(Enabled(IDC_SETTINGS_DELETE));
    dialog_->DestroyWindow();

    // Work connected outside the dialer: adopted, so active.
    engine_.phonebook["Work"] = phonebook;
    lstrcpyn(engine_.phonebook["Work"].szName, "Work", 256);
    engine_.connectStates["Work"] = 0;
    engine_.connected = {"Work"};
    if (!Open("Work")) GTEST_SKIP() << testing_support::kNoDisplay;
    EXPECT_EQ(Selected(IDC_SETTINGS_CONNECTION), "Work");
    EXPECT_EQ(dialog_->GetEntry().bActive, 1u);
    for (int id : kFields) EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(IDC_SETTINGS_CONNECTION));
    EXPECT_TRUE(Enabled(IDC_SETTINGS_DELETE));
}

// Enter with unsaved changes asks before closing; Close closes at once.
TEST_F(ConnectionSettingsTest, EnterAsksAndCloseDoesNot) {
    PutEntry(HKEY_CURRENT_USER, u"1", u"Work", 0xFFFFFFFF);
    SetAnswers("NO\n");
    if (!Open("Work")) GTEST_SKIP() << testing_support::kNoDisplay;
    // Open() was needed only for its display check and to load the manager; the modal dialogs
    // below are built on that same manager.
    dialog_->DestroyWindow();
    auto edit = [](HWND dialog) { SetDlgItemTextA(dialog, IDC_SETTINGS_PHONE, "5556666"); };
    TestSettingsDialog entered(*manager_);
    entered.onOpen = edit;
    // Answering No still ends the dialog with IDOK, so this result does not mean that anything was
    // saved; the stored number is checked for that.
    EXPECT_EQ(entered.DoModal(), IDOK);
    const std::string asked = "text=\"Changes made to this connection will be lost if not saved.";
    EXPECT_NE(UiLog().find(asked), std::string::npos) << UiLog();
    EXPECT_EQ(StoredText(HKEY_CURRENT_USER, Entry(u"1"), u"PhoneNumber"), "5550000");

    // Clears the question logged by the first dialog, so that the empty log at the end speaks for
    // the second one alone.
    std::filesystem::remove(Device() / "run" / "ui.log");
    TestSettingsDialog closed(*manager_);
    closed.onOpen = [&](HWND dialog) {
        edit(dialog);
        // Posted from within onOpen, so it is queued ahead of the IDOK that OnInitDialog posts
        // afterwards, and Close is handled first with the edit still unsaved.
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    EXPECT_EQ(closed.DoModal(), IDCANCEL);
    EXPECT_EQ(UiLog(), "");
}

}  // namespace
