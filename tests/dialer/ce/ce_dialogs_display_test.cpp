// The Windows CE Connection Settings dialog tapped with the display's own pointer (xdotool): the
// command bar's Save button saves the edited entry, and a tap on the second tab shows the
// security page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../scripted_engine.h"
#include "../stored_text.h"
#include "dialer/app/ConnectionManager.h"
#include "dialer/app/DialerApp.h"
#include "dialer/app/dialogs/ConnectionSettingsDialog.h"
#include "dialer/app/dialogs/DialogCommandBar.h"
#include "dialer/core/Resources.h"
#include "handheld_fixture.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/registry.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;
namespace reg = testing_support::registry;

const std::u16string& kRoot = dialer_tests::kHandheldRoot;

// Reads the control's own WS_VISIBLE bit, which tells what the dialog chose for that control
// whether or not its parents are showing.
bool Visible(HWND dialog, int id) {
    return (GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

// The middle of a rectangle of the window's client area, on the screen.
POINT Middle(HWND window, const RECT& r) {
    // A rectangle from (10, 0) to (30, 20) gives (20, 10), which is then moved from the window's
    // client area to the screen coordinates that xdotool expects.
    POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(window, &at);
    return at;
}

class CeDialogsDisplayTest : public testing_support::ModulePathTest {
protected:
    // The resources and the one stored entry have to be in place before the app loads them; Load
    // returning 1 confirms that entry. After a skip the test body does not run but TearDown does,
    // so `dialog_` may still be null there.
    void SetUp() override {
        ModulePathTest::SetUp();
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        dialer_tests::UseHandheldResources(Device());
        dialer_tests::PutMachineEntry(u"1", u"Work", 0xFFFFFFFF);
        ASSERT_TRUE(app_.LoadResourceLibrary());
        ASSERT_TRUE(app_.OpenSettings());
        ASSERT_EQ(app_.GetConnectionManager().Load(app_.GetResourceHandle(), &engine_, nullptr), 1);
    }
    void TearDown() override {
        if (dialog_ && dialog_->m_hWnd != 0) dialog_->DestroyWindow();
        ModulePathTest::TearDown();
    }

    // One tap at the point once the dialog's window is on the display, this thread's messages
    // served until `done` holds.
    template <typename Done>
    bool Tap(POINT at, Done done) {
        // xdotool waits for the window and clicks from a second thread, because this one must keep
        // serving messages for the tap to be handled.
        std::thread driver([at] {
            testing_support::RunProcess({"xdotool", "search", "--sync", "--onlyvisible", "--name",
                                         "^Connection Settings$", "mousemove", std::to_string(at.x),
                                         std::to_string(at.y), "click", "1"});
        });
        const bool seen = testing_support::PumpUntil(done);
        // Joined whether or not `done` came true, since destroying a thread that is still joinable
        // ends the program.
        driver.join();
        return seen;
    }

    // Members are destroyed in reverse order, so the dialog goes before the app whose connection
    // manager it was given.
    CDialerApp app_;
    ScriptedEngine engine_;
    std::unique_ptr<CConnectionSettingsDialog> dialog_;
};

TEST_F(CeDialogsDisplayTest, SaveTappedOnTheBarAndTheSecondTab) {
    dialog_ = std::make_unique<CConnectionSettingsDialog>(app_.GetConnectionManager());
    ASSERT_TRUE(dialog_->Create(IDD_CONNECTION_SETTINGS));
    HWND dialog = dialog_->m_hWnd;
    dialog_->ShowWindow(SW_SHOW);
    HWND phone = GetDlgItem(dialog, IDC_SETTINGS_PHONE);
    SetWindowTextW(phone, u"5550199");
    // The edit notification is sent explicitly, with the control's handle as its parameter, so
    // that the dialog learns of the new number. The Save button must then be showing on the bar.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_SETTINGS_PHONE, EN_CHANGE),
                 static_cast<LPARAM>(phone));

    HWND bar = GetDlgItem(dialog, static_cast<int>(kDialogBarId));
    ASSERT_NE(bar, 0u);
    ASSERT_EQ(SendMessageW(bar, TB_ISBUTTONHIDDEN, ID_BAR_SAVE, 0), 0);
    RECT save{};
    // TB_GETITEMRECT takes a button's index, not its command id, hence the conversion inside.
    ASSERT_TRUE(SendMessageW(bar, TB_GETITEMRECT,
                             SendMessageW(bar, TB_COMMANDTOINDEX, ID_BAR_SAVE, 0),
                             reinterpret_cast<LPARAM>(&save)));
    // The tap counts as done when the new number is in the registry, not merely when the button
    // was pressed.
    EXPECT_TRUE(Tap(Middle(bar, save), [&] {
        return dialer_tests::StoredText(HKEY_LOCAL_MACHINE, kRoot + u"\\Connectoids\\1",
                                        u"DisplayPhone") == "5550199";
    }));
    // Once the entry is saved, the button is hidden again.
    EXPECT_NE(SendMessageW(bar, TB_ISBUTTONHIDDEN, ID_BAR_SAVE, 0), 0);

    HWND tabs = GetDlgItem(dialog, IDC_SETTINGS_TABS);
    RECT second{};
    // Tabs are counted from zero, so 1 is the second one, here and in the selection check at the
    // end.
    ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second)));
    EXPECT_TRUE(Tap(Middle(tabs, second), [&] { return Visible(dialog, IDC_SETTINGS_USER); }));
    EXPECT_FALSE(Visible(dialog, IDC_SETTINGS_PHONE));
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
}

}  // namespace
