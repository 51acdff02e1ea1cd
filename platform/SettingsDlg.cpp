// The settings and status dialog (template 110) and its procedure. One source for the three
// builds: PLAT_BUILD_POCKETPC or PLAT_BUILD_HPC names the device family, PLAT_LAYOUT_HPCHALF the
// half-height H/PC layout, which draws no separating lines.
#include "SettingsDlg.h"

#include <array>

#include "host/base.h"
#include "host/shell.h"
#include "host/text.h"
#include "host/win32.h"
#include "resource.h"

#ifdef PLAT_BUILD_HPC
// A constant rather than conditional code: the branches of both families are compiled in each
// build, and the condition picks one.
constexpr bool kHpc = true;
#else
constexpr bool kHpc = false;
#endif

namespace {

// The object whose dialog is running: the dialog procedure's messages go to it.
CSettingsDlg* g_pRunningDlg = nullptr;
// The welcome line's background, and on H/PC the colour of static controls it is painted in.
HBRUSH g_hWelcomeBrush = 0;
COLORREF g_crStatic = 0;
// While the status box is up the dialog is inactive but has not lost the user.
bool g_fStatusBoxOpen = false;

constexpr int kTextChars = 260;
constexpr int kVersionPartChars = 32;
constexpr COLORREF kWelcomeText = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// The welcome line answers as a static control on H/PC, which reports a tap, and as an edit
// control on Pocket PC, which reports gaining the focus. The colour message below differs for the
// same reason.
constexpr WORD kWelcomeNotice = kHpc ? STN_CLICKED : EN_SETFOCUS;
constexpr UINT kWelcomeColourMsg = kHpc ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;

// Full screen, a Done button, the input panel down.
constexpr DWORD kShellDialogFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;

// The separating lines across the dialog, in client pixels from the top.
#if defined(PLAT_LAYOUT_HPCHALF)
constexpr std::array<int, 0> kLines = {};
#elif defined(PLAT_BUILD_HPC)
constexpr std::array<int, 2> kLines = {78, 190};
#else
constexpr std::array<int, 2> kLines = {78, 175};
#endif

const WCHAR kBuiltInWelcome[] = u"Tap here to visit the Halvoran home page";
const WCHAR kNavBarTitle[] = u"Halvoran Service";
const WCHAR kHpcCaption[] = u"Halvoran Service for H/PC 2000";

// Copies a text field of the record, always terminated within its size.
template <size_t N>
void CopyField(WCHAR (&to)[N], const WCHAR (&from)[N]) {
    // The count includes the terminator, so a field of N characters keeps at most N - 1 of text
    // and the rest is cut.
    lstrcpynW(to, from, static_cast<int>(N));
}

}  // namespace

CSettingsDlg::~CSettingsDlg() {
    // The fonts outlive the dialog, since WM_DESTROY frees only the brush; the last pair goes
    // here.
    ReleaseFonts();
}

// Must run before DoDialog, which takes its template from hResources and its owner from hMainWnd.
// uLoginMsg travels both ways: the dialog posts it to ask for a start or stop, and receives it as
// news of the login state.
void CSettingsDlg::Init(HINSTANCE hResources, HINSTANCE hClient, UINT uLoginMsg,
                        UINT uLostForegroundMsg, PlatStatusCallback pfnStatus, HWND hMainWnd) {
    m_hResources = hResources;
    m_hClient = hClient;
    m_uLoginMsg = uLoginMsg;
    m_uLostForegroundMsg = uLostForegroundMsg;
    m_pfnStatus = pfnStatus;
    m_hMainWnd = hMainWnd;
}

void CSettingsDlg::SetSettings(const PlatSettings& settings) {
    m_dwOptimize = settings.dwOptimize;
    CopyField(m_szServer, settings.szServer);
    CopyField(m_szText, settings.szText);
}

// Hands back only the choice and the end code; the record's texts stay as the caller left them.
void CSettingsDlg::GetSettings(PlatSettings& settings) const {
    settings.dwOptimize = m_dwOptimize;
    settings.dwEndCode = m_dwEndCode;
}

int CSettingsDlg::DoDialog(PlatSettings& settings) {
    ClearError();
    SetSettings(settings);
    // Modal: this returns only when the dialog has ended, with the code given to EndDialog. The
    // object travels as the init parameter, so that DialogProc can find it at WM_INITDIALOG.
    INT_PTR nResult = DialogBoxParamW(m_hResources, MAKEINTRESOURCEW(IDD_SETTINGS), m_hMainWnd,
                                      DialogProc, reinterpret_cast<LPARAM>(this));
    if (nResult == -1) SetFailure(PLATDLG_CREATE_FAILED, GetLastError());
    GetSettings(settings);
    return static_cast<int>(nResult);
}

// The end code goes both into the member and to EndDialog, which makes it DoDialog's result.
// EndDialog only marks the dialog as ended; the window goes once its procedure has returned.
// Without a running dialog nothing happens and the answer is 0.
DWORD CSettingsDlg::Close(int nEndCode) {
    if (!m_fActive) return 0;
    m_dwEndCode = static_cast<DWORD>(nEndCode);
    EndDialog(m_hDlg, nEndCode);
    m_fActive = false;
    return m_dwResult;
}

INT_PTR CALLBACK CSettingsDlg::DialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_INITDIALOG) {
        g_pRunningDlg = reinterpret_cast<CSettingsDlg*>(lParam);
        g_pRunningDlg->m_hDlg = hDlg;
        g_pRunningDlg->m_fActive = true;
        g_pRunningDlg->DialogInit();
        if (kHpc) g_crStatic = GetSysColor(COLOR_STATIC);
        g_hWelcomeBrush = CreateSolidBrush(kHpc ? g_crStatic : kWhite);
        // FALSE, after a failure in DialogInit, does not stop the dialog from opening; it only
        // keeps the system from setting the default focus.
        return g_pRunningDlg->m_dwResult == 0 ? TRUE : FALSE;
    }
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when no object is known yet or the
    // last opening's handle is still stored; they get the default handling.
    if (g_pRunningDlg == nullptr || g_pRunningDlg->m_hDlg != hDlg) return FALSE;
    return g_pRunningDlg->OnMessage(uMsg, wParam, lParam);
}

INT_PTR CSettingsDlg::OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // The number is known only at run time, so it cannot be a case label. Without the test for 0,
    // an unset number would match WM_NULL.
    if (m_uLoginMsg != 0 && uMsg == m_uLoginMsg) {
        UpdateStartStop(wParam == 1);
        return FALSE;
    }
    switch (uMsg) {
        case WM_COMMAND:
            return OnCommand(LOWORD(wParam), HIWORD(wParam));
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE && !g_fStatusBoxOpen)
                PostMessageW(m_hMainWnd, m_uLostForegroundMsg, 0, 0);
            return FALSE;
        case WM_PAINT:
            OnPaint();
            return TRUE;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC: {
            // The colour messages hand back their brush as the procedure's own result. The
            // background colour fills behind the letters and the brush fills the rest, so both
            // must be the same colour.
            if (uMsg != kWelcomeColourMsg ||
                static_cast<HWND>(lParam) != GetDlgItem(m_hDlg, IDC_WELCOME))
                return FALSE;
            HDC hdc = static_cast<HDC>(wParam);
            SetTextColor(hdc, kWelcomeText);
            SetBkColor(hdc, kHpc ? g_crStatic : kWhite);
            SetBrushOrgEx(hdc, 0, 0, nullptr);
            return static_cast<INT_PTR>(g_hWelcomeBrush);
        }
        case WM_LBUTTONDOWN:
            if (!kHpc) SHSipShowIM(SIPF_OFF);
            SetFocus(0);
            return FALSE;
        case WM_SETTINGCHANGE:
            SetFocus(0);
            return FALSE;
        case WM_CLOSE:
            // Only the H/PC dialog has a close box: it ends the client as well.
            if (!kHpc) return FALSE;
            // Posted, not sent, so the dialog is ended without waiting for the main window.
            PostMessageW(m_hMainWnd, WM_CLOSE, 0, 0);
            m_dwEndCode = PLAT_END_QUIT;
            EndDialog(m_hDlg, PLAT_END_QUIT);
            return FALSE;
        case WM_DESTROY:
            DeleteObject(g_hWelcomeBrush);
            g_hWelcomeBrush = 0;
            // Covers the endings that do not go through Close, such as the close box.
            m_fActive = false;
            return FALSE;
        default:
            return FALSE;
    }
}

// A failure before the controls are filled returns early and leaves them as the template made
// them.
void CSettingsDlg::DialogInit() {
    if (m_hDlg == 0) {
        SetFailure(PLATDLG_NO_WINDOW, NoSystemError(RESULT_COMPONENT_PLATFORM_DIALOG));
        return;
    }
    if (!kHpc) {
        SHINITDLGINFO info = {};
        info.dwMask = SHIDIM_FLAGS;
        info.hDlg = m_hDlg;
        info.dwFlags = kShellDialogFlags;
        if (!SHInitDialog(&info)) {
            SetFailure(PLATDLG_INIT_FAILED, GetLastError());
            return;
        }
    }
    SetDlgItemTextW(m_hDlg, IDC_SERVER, u"");
    CheckDlgButton(m_hDlg, IDC_OPTIMISE, m_dwOptimize != 0 ? BST_CHECKED : BST_UNCHECKED);
    MakeFonts();
    if (!kHpc) SHSetNavBarText(m_hDlg, kNavBarTitle);

    WCHAR szWelcome[kTextChars];
    // Not loaded through LoadText: a missing string is no failure here, because the built-in line
    // takes its place.
    if (LoadStringW(m_hResources, IDS_WELCOME, szWelcome, kTextChars) == 0)
        lstrcpynW(szWelcome, kBuiltInWelcome, kTextChars);
    SetDlgItemTextW(m_hDlg, IDC_WELCOME, szWelcome);

    WCHAR szProduct[kVersionPartChars] = {};
    WCHAR szLabel[kVersionPartChars] = {};
    WCHAR szNumber[kVersionPartChars] = {};
    LoadText(IDS_PRODUCT, szProduct, kVersionPartChars);
    LoadText(IDS_VERSION_LABEL, szLabel, kVersionPartChars);
    LoadText(IDS_VERSION_NUMBER, szNumber, kVersionPartChars);
    // Three parts of at most 31 characters, two spaces and the terminator need 96 places; this
    // gives 99.
    WCHAR szVersion[3 * kVersionPartChars + 3];
    wsprintfW(szVersion, u"%s %s %s", szProduct, szLabel, szNumber);
    SetDlgItemTextW(m_hDlg, IDC_VERSION, szVersion);

    if (kHpc) SetWindowTextW(m_hDlg, kHpcCaption);
    // The opening state is asked of the client; later changes arrive with the login message.
    UpdateStartStop((ClientStatus().dwConnectState & PLAT_TCONN_SERVER) != 0);
    SetForegroundWindow(m_hDlg);
}

// A bold copy of the dialog's text size for the tagline and an underlined one for the welcome
// line. Each opening of the dialog makes them anew, so the pair of the last opening is let go.
// The size is measured with the dialog's own font: a window's device context starts with the
// system font, which is the dialog font's size on the handheld but larger here.
void CSettingsDlg::MakeFonts() {
    ReleaseFonts();
    TEXTMETRICW tm = {};
    HDC hdc = GetDC(m_hDlg);
    HGDIOBJ hOld = SelectObject(hdc, static_cast<HGDIOBJ>(SendMessageW(m_hDlg, WM_GETFONT, 0, 0)));
    GetTextMetricsW(hdc, &tm);
    SelectObject(hdc, hOld);
    ReleaseDC(m_hDlg, hdc);

    LOGFONTW lf = {};
    // A positive height means the cell height, the same measure as tmHeight: a font 16 high and 7
    // wide on average gives 18 and 8.
    lf.lfHeight = tm.tmHeight + 2;
    lf.lfWidth = tm.tmAveCharWidth + 1;
    lf.lfWeight = 800;
    m_hBoldFont = CreateFontIndirectW(&lf);
    SendDlgItemMessageW(m_hDlg, IDC_TAGLINE, WM_SETFONT, static_cast<WPARAM>(m_hBoldFont), TRUE);

    // The record is reused, so the underlined font keeps the enlarged size and only its weight and
    // underline differ.
    lf.lfWeight = kHpc ? FW_NORMAL : tm.tmWeight;
    lf.lfUnderline = TRUE;
    m_hUnderlineFont = CreateFontIndirectW(&lf);
    SendDlgItemMessageW(m_hDlg, IDC_WELCOME, WM_SETFONT, static_cast<WPARAM>(m_hUnderlineFont),
                        TRUE);
}

// WM_SETFONT does not pass ownership to the control, so the object must delete the fonts itself.
// Clearing the handles lets this run again, from MakeFonts or the destructor, without deleting
// twice.
void CSettingsDlg::ReleaseFonts() {
    if (m_hBoldFont != 0) DeleteObject(m_hBoldFont);
    if (m_hUnderlineFont != 0) DeleteObject(m_hUnderlineFont);
    m_hBoldFont = 0;
    m_hUnderlineFont = 0;
}

PlatStatus CSettingsDlg::ClientStatus() {
    // Zeroed first, so without a callback the client reads as neither connected nor logging in.
    PlatStatus status = {};
    if (m_pfnStatus != nullptr) m_pfnStatus(&status, &m_pfnStatus);
    return status;
}

// The button offers to stop while the client is logged in or logging in, and only works
// while optimisation is enabled.
void CSettingsDlg::UpdateStartStop(bool fOn) {
    const bool fStarting = ClientStatus().dwLoginRunning != 0;
    // With optimisation on, fOn false and a login running, the button says stop. With optimisation
    // off it says start and is disabled, whatever the login state.
    const bool fStop = m_dwOptimize != 0 && (fOn || fStarting);
    WCHAR szText[kTextChars] = {};
    LoadText(fStop ? IDS_STOP : IDS_START, szText, kTextChars);
    HWND hButton = GetDlgItem(m_hDlg, IDC_START_STOP);
    SetWindowTextW(hButton, szText);
    ShowWindow(hButton, SW_SHOW);
    EnableWindow(hButton, m_dwOptimize != 0);
    SetWindowPos(hButton, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL CSettingsDlg::OnCommand(WORD wId, WORD wCode) {
    switch (wId) {
        // The notice code is not checked, because IDOK need not come from a button click.
        case IDOK:
            Close(PLAT_END_OK);
            return TRUE;
        case IDC_WELCOME:
            if (wCode != kWelcomeNotice) return FALSE;
            // The page is not opened here: the end code tells DoDialog's caller what was tapped.
            Close(PLAT_END_WELCOME);
            return TRUE;
        case IDC_START_STOP: {
            if (wCode != BN_CLICKED) return FALSE;
            const PlatStatus status = ClientStatus();
            const bool fOn = (status.dwConnectState & PLAT_TCONN_SERVER) != 0;
            // Uses the same two conditions as the caption, read afresh. The request goes in
            // lParam, 1 to start and 0 to stop, while incoming news uses wParam; the caption
            // changes only when that news arrives.
            const bool fStart = !fOn && status.dwLoginRunning == 0;
            PostMessageW(m_hMainWnd, m_uLoginMsg, 0, fStart ? 1 : 0);
            return TRUE;
        }
        case IDC_OPTIMISE:
            if (wCode != BN_CLICKED) return FALSE;
            // The member decides and the check mark follows it: any non-zero value becomes 0, and
            // 0 becomes 1.
            m_dwOptimize = m_dwOptimize != 0 ? 0 : 1;
            CheckDlgButton(m_hDlg, IDC_OPTIMISE, m_dwOptimize != 0 ? BST_CHECKED : BST_UNCHECKED);
            return TRUE;
        case IDC_QUIT:
            if (wCode != BN_CLICKED) return FALSE;
            Close(PLAT_END_QUIT);
            m_fQuit = true;
            // Close has already marked the dialog as ended, so the quit message is left for the
            // thread's outer message loop.
            PostQuitMessage(PLAT_END_QUIT);
            return TRUE;
        case IDC_STATUS:
            if (wCode != BN_CLICKED) return FALSE;
            ShowStatusBox();
            return TRUE;
        default:
            return FALSE;
    }
}

void CSettingsDlg::ShowStatusBox() {
    const PlatStatus status = ClientStatus();
    UINT uText = IDS_STATUS_OFF;
    // The order matters: a live connection outranks a running login, and the enabled setting
    // counts only when there is neither.
    if (status.dwConnectState & PLAT_TCONN_SERVER) {
        uText = IDS_STATUS_ON;
    } else if (status.dwLoginRunning != 0) {
        uText = IDS_STATUS_STARTING;
    } else if (m_dwOptimize != 0) {
        uText = IDS_STATUS_WAITING;
    }
    WCHAR szText[kTextChars] = {};
    WCHAR szCaption[kTextChars] = {};
    LoadText(uText, szText, kTextChars);
    LoadText(IDS_STATUS_CAPTION, szCaption, kTextChars);
    // The box deactivates the dialog while it is up, so the flag must be set before the call and
    // cleared after it, or later losses of the foreground would go unreported.
    g_fStatusBoxOpen = true;
    if (MessageBoxW(m_hDlg, szText, szCaption, MB_OK | MB_ICONINFORMATION) == 0)
        SetFailure(GetLastError());
    g_fStatusBoxOpen = false;
}

void CSettingsDlg::OnPaint() {
    PAINTSTRUCT ps;
    // Needed even in the layout without lines: BeginPaint validates the window, and without it
    // WM_PAINT would keep coming.
    HDC hdc = BeginPaint(m_hDlg, &ps);
    RECT rc;
    GetClientRect(m_hDlg, &rc);
    HPEN hPen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ hOld = SelectObject(hdc, hPen);
    for (int y : kLines) {
        MoveToEx(hdc, 0, y, nullptr);
        // LineTo leaves out its end point, so a client area 240 wide is drawn from 0 to 239.
        LineTo(hdc, rc.right, y);
    }
    // A pen must not be deleted while it is selected, so the old one goes back first.
    SelectObject(hdc, hOld);
    DeleteObject(hPen);
    EndPaint(m_hDlg, &ps);
}

// On failure the callers' zeroed buffers stay empty, so a missing string shows as blank text.
bool CSettingsDlg::LoadText(UINT uId, LPWSTR pszBuffer, int cchBuffer) {
    if (LoadStringW(m_hResources, uId, pszBuffer, cchBuffer) != 0) return true;
    DWORD dwError = GetLastError();
    // The system may report no error for a missing string; the substitute keeps the failure from
    // being recorded as 0.
    SetFailure(dwError != 0 ? dwError : static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    return false;
}
