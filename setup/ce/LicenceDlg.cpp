// The licence agreement, shown full screen before anything is installed.
#include <string>

#include "Setup.h"
#include "resource.h"

namespace {

// The agreement as the library holds it: one 8-bit text, turned into UTF-16 for the dialog.
constexpr char kAgreement[] =
    "HALVORAN SOFTWARE LICENCE AGREEMENT\r\n\r\n"
    "This software is licensed, not sold, to you for use on one handheld device. You may not "
    "copy, modify, rent or pass on the software except as this agreement allows.\r\n\r\n"
    "The software speeds up web browsing through an optimisation service of your service "
    "provider. It changes your browser's proxy setting while it runs and gives it back when "
    "it ends or is removed.\r\n\r\n"
    "The software is provided as is, without warranty of any kind. In no event shall the "
    "licensor be liable for any damages arising from its use.\r\n\r\n"
    "By choosing Accept & Install you agree to these terms.";

std::u16string AgreementText() {
    int chars = MultiByteToWideChar(CP_ACP, 0, kAgreement, -1, nullptr, 0);
    std::u16string text(chars > 0 ? chars : 1, u'\0');
    if (chars > 0) MultiByteToWideChar(CP_ACP, 0, kAgreement, -1, text.data(), chars);
    return text;
}

INT_PTR CALLBACK LicenceDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_RESTOREFOREGROUND && WM_RESTOREFOREGROUND != 0) {
        // A box of its own (which disables it while it shows) keeps the front.
        if (IsWindowEnabled(hDlg)) SetForegroundWindow(hDlg);
        return TRUE;
    }
    switch (uMsg) {
        case WM_INITDIALOG: {
            SHINITDLGINFO init = {};
            init.dwMask = SHIDIM_FLAGS;
            init.hDlg = hDlg;
            init.dwFlags = SHIDIF_SIPDOWN | SHIDIF_FULLSCREENNOMENUBAR;
            SHInitDialog(&init);
            std::u16string agreement = AgreementText();
            SetDlgItemTextW(hDlg, IDC_AGREEMENT, agreement.c_str());
            WCHAR szTitle[64];
            if (LoadStringW(g_hSetupInstance, IDS_INSTALL_TITLE, szTitle, 64) > 0) {
                SetWindowTextW(hDlg, szTitle);
                SHSetNavBarText(hDlg, szTitle);
            }
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_ACCEPT:
                case IDOK:
                    EndDialog(hDlg, 1);
                    return TRUE;
                case IDC_DECLINE: {
                    WCHAR szText[128], szCaption[64];
                    LoadStringW(g_hSetupInstance, IDS_NOT_INSTALLED, szText, 128);
                    LoadStringW(g_hSetupInstance, IDS_WARNING, szCaption, 64);
                    MessageBoxW(hDlg, szText, szCaption, MB_OK);
                    EndDialog(hDlg, 2);
                    return TRUE;
                }
            }
            break;
        case WM_CLOSE:
            EndDialog(hDlg, 0);
            return TRUE;
        case WM_ACTIVATE:
            // Another window came to the front: the agreement takes the front back, unless
            // that window is its own box.
            if (LOWORD(wParam) == WA_INACTIVE && WM_RESTOREFOREGROUND != 0 &&
                GetWindow(static_cast<HWND>(lParam), GW_OWNER) != hDlg)
                PostMessageW(hDlg, WM_RESTOREFOREGROUND, 0, 0);
            break;
    }
    return FALSE;
}

}  // namespace

INT_PTR ShowLicence(HWND hwndParent) {
    // A dialog that cannot be made (-1) is no acceptance.
    return DialogBoxParamW(g_hSetupInstance, MAKEINTRESOURCEW(IDD_LICENCE), hwndParent,
                           LicenceDlgProc, 0);
}
