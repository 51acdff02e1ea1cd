// The data log window and the data log switch.
#include "DataLogWnd.h"

#include <algorithm>
#include <cstdlib>

#include "PanelRegistry.h"

// Keeps the process-wide logging flags and the single window object that goes with them.
// ApplyDataLogSwitch sets the flags and gets the object from DataLogWnd, creating the window when
// there is none; OnInitDialog then tries the stored place, and PlaceBeside steps in when that is
// not usable. Later moves are stored by OnMove. Closing the window leaves the object and the flags
// alone; CloseDataLogWindow deletes the object.
BOOL g_bDataLogOn = FALSE;
BOOL g_bDataLogToFile = FALSE;
BOOL g_bDataLogAppend = FALSE;

namespace {

CDataLogWnd* g_pDataLogWnd = nullptr;

// Further out than this the stored place is not believed.
constexpr long kMaxPlacement = 2000;

bool ReadPlacement(LPCSTR name, long& value) {
    DWORD read = 0;
    if (!ReadRegDword(HKEY_LOCAL_MACHINE, HV_APPLOG_KEY, name, &read)) return false;
    // The registry holds an unsigned DWORD; going through the 32-bit LONG brings a negative
    // position back, 0xFFFFFFF8 as -8, even where long is 64 bits wide.
    value = static_cast<long>(static_cast<LONG>(read));
    return std::labs(value) <= kMaxPlacement;
}

void WritePlacement(LPCSTR name, long value) {
    WriteRegDword(HKEY_LOCAL_MACHINE, HV_APPLOG_KEY, name, static_cast<DWORD>(value));
}

}  // namespace

IMPLEMENT_DYNAMIC(CDataLogWnd, CDialog)

BEGIN_MESSAGE_MAP(CDataLogWnd, CDialog)
ON_WM_MOVE()
ON_WM_SIZE()
ON_WM_CONTEXTMENU()
ON_MESSAGE(WM_DATALOG_PRESENT, OnPresent)
END_MESSAGE_MAP()

CDataLogWnd::CDataLogWnd() : CDialog(IDD) {}

BOOL CDataLogWnd::Create() {
    return CDialog::Create(IDD, nullptr);
}

BOOL CDataLogWnd::OnInitDialog() {
    CDialog::OnInitDialog();
    long left = 0, top = 0, width = 0, height = 0;
    // The result is kept because PlaceBeside, called after Create, must leave a window alone that
    // already has its stored place.
    m_bPlaced = ReadPlacement("WindowLeft", left) && ReadPlacement("WindowTop", top) &&
                ReadPlacement("WindowWidth", width) && ReadPlacement("WindowHeight", height);
    if (m_bPlaced)
        MoveWindow(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
                   static_cast<int>(height), TRUE);
    return TRUE;
}

void CDataLogWnd::PlaceBeside(HWND sheet) {
    if (m_bPlaced || sheet == 0) return;
    RECT own{}, other{};
    if (!::GetWindowRect(m_hWnd, &own) || !::GetWindowRect(sheet, &other)) return;
    const int width = own.right - own.left, height = own.bottom - own.top;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    constexpr int kGap = 8;
    // To the right of the sheet, else to its left, else below it; on a screen too small for
    // any, in its bottom right corner, clear of the sheet's caption and tabs at least.
    int x = other.right + kGap, y = other.top;
    // On a 1024 by 768 screen, with a sheet from 300 to 700 and its bottom at 500, a window 400 by
    // 200 fits neither right (708 + 400) nor left (300 - 8 - 400 is negative) and goes to 300,
    // 508.
    if (x + width > screenWidth) {
        x = other.left - kGap - width;
        if (x < 0) {
            x = other.left;
            y = other.bottom + kGap;
            if (y + height > screenHeight) {
                x = std::max(0, screenWidth - width);
                y = std::max(0, screenHeight - height);
            }
        }
    }
    // Pulls the window up when the sheet sits low. The outer max wins for a window taller than the
    // screen, so its top edge stays visible.
    y = std::max(0, std::min(y, screenHeight - height));
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDataLogWnd::OnMove(int x, int y) {
    CDialog::OnMove(x, y);
    if (IsZoomed(m_hWnd)) return;
    RECT rect{};
    GetWindowRect(&rect);
    WritePlacement("WindowLeft", rect.left);
    WritePlacement("WindowTop", rect.top);
    WritePlacement("WindowWidth", rect.right - rect.left);
    WritePlacement("WindowHeight", rect.bottom - rect.top);
}

void CDataLogWnd::OnSize(UINT, int, int) {}

void CDataLogWnd::OnContextMenu(CWnd*, CPoint) {}

LRESULT CDataLogWnd::OnPresent(WPARAM, LPARAM) {
    return 1;
}

void CDataLogWnd::OnOK() {
    DestroyWindow();
}

void CDataLogWnd::OnCancel() {
    DestroyWindow();
}

CDataLogWnd& DataLogWnd() {
    if (g_pDataLogWnd == nullptr) g_pDataLogWnd = new CDataLogWnd;
    return *g_pDataLogWnd;
}

void ApplyDataLogSwitch(BOOL enabled, BOOL toFile, BOOL append, HWND sheet) {
    // With logging enabled, this flag changes even when Create fails below; append and the on flag
    // change only once a window is there.
    g_bDataLogToFile = enabled && toFile;
    if (!enabled) {
        g_bDataLogOn = FALSE;
        return;
    }
    CDataLogWnd& window = DataLogWnd();
    if (window.m_hWnd == 0) {
        if (!window.Create()) return;
        window.PlaceBeside(sheet);
    } else {
        // There is no taskbar to bring a minimised window back from: the switch does.
        if (IsIconic(window.m_hWnd)) window.ShowWindow(SW_RESTORE);
        window.ShowWindow(SW_SHOW);
    }
    g_bDataLogAppend = append;
    g_bDataLogOn = TRUE;
}

void CloseDataLogWindow() {
    if (g_pDataLogWnd == nullptr) return;
    // The window goes first, while its object still exists to handle the closing messages.
    if (g_pDataLogWnd->m_hWnd != 0) g_pDataLogWnd->DestroyWindow();
    delete g_pDataLogWnd;
    g_pDataLogWnd = nullptr;
}
