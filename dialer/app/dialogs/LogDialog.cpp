// The log viewers' common part: the list, the menu, export, clearing and fitting the list.
#include "dialer/app/dialogs/LogDialog.h"

#include <algorithm>
#include <clocale>
#include <ctime>
#include <iterator>
#include <string>

#include "dialer/app/DialerApp.h"
#include "dialer/core/LogWriters.h"
#include "dialer/core/Resources.h"
#include "dialer/core/Text.h"

namespace {

// The list keeps this much of the client area free, half on each side.
constexpr int kListMargin = 20;
// The working directory kept across the Save As dialog, in characters with the terminator.
constexpr DWORD kDirectoryRoom = 512;
constexpr int kFileNameRoom = 256;

#ifndef DIALER_CE
// strftime over 8-bit text; the result in the dialer's text.
CString FormatTime(const std::string& format, time_t when) {
    struct tm parts = {};
    if (localtime_r(&when, &parts) == nullptr) return CString();
    char text[256] = {};
    if (std::strftime(text, sizeof text, format.c_str(), &parts) == 0) return CString();
    return CString(FromAnsi(text).c_str());
}
#endif

}  // namespace

CLogDialog::CLogDialog(UINT templateId, int listId, UINT menuId, CWnd* parent)
    : CDialog(templateId, parent), m_nListId(listId), m_nMenuId(menuId) {}

CLogDialog::~CLogDialog() {
    DestroyLogMenu();
}

CDialerApp& CLogDialog::App() {
    return *static_cast<CDialerApp*>(AfxGetApp());
}

BEGIN_MESSAGE_MAP(CLogDialog, CDialog)
ON_COMMAND(ID_LOG_EXPORT, OnExport)
#ifndef DIALER_CE
ON_COMMAND(ID_LOG_CLOSE, OnFileClose)
#endif
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
ON_MESSAGE(WM_HELP, OnHelpInfo)
END_MESSAGE_MAP()

CString CLogDialog::Loaded(UINT id) const {
    TCHAR text[512] = {};
    LoadString(m_hResources, id, text, static_cast<int>(std::size(text)));
    return CString(text);
}

#ifdef DIALER_CE
CString CLogDialog::FormatLogTime(uint32_t time) {
    const time_t when = static_cast<time_t>(time);
    struct tm parts = {};
    if (localtime_r(&when, &parts) == nullptr) return CString();
    CString format, weekday, month, text;
    format.LoadString(IDS_LOG_DATE);
    weekday.LoadString(static_cast<UINT>(IDS_SUNDAY + parts.tm_wday));
    month.LoadString(static_cast<UINT>(IDS_JANUARY + parts.tm_mon));
    text.Format(format, static_cast<LPCTSTR>(weekday), static_cast<LPCTSTR>(month), parts.tm_mday,
                parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

CString CLogDialog::ProposedExportName(time_t now) const {
    struct tm parts = {};
    if (localtime_r(&now, &parts) == nullptr) return CString();
    CString format, text;
    format.LoadString(ExportNameText());
    text.Format(format, parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                parts.tm_min, parts.tm_sec);
    return text;
}
#else
CString CLogDialog::FormatLogTime(uint32_t time) {
    return FormatTime("%c", static_cast<time_t>(time));
}
#endif

std::string_view CLogDialog::FieldBytes(const char* field, size_t size) {
    size_t length = 0;
    while (length < size && field[length] != '\0') ++length;
    return std::string_view(field, length);
}

CString CLogDialog::FieldText(const char* field, size_t size) {
    return CString(FromAnsi(FieldBytes(field, size)).c_str());
}

BOOL CLogDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hResources = AfxGetResourceHandle();
    m_list.SubclassDlgItem(m_nListId, this);
    InsertColumns();
    // The times are shown in the user's own locale.
    std::setlocale(LC_ALL, "");
    FillList();
#ifdef DIALER_CE
    CreateDialogCommandBar(m_commandBar, this, IDR_LOG_MENU_BAR, 0);
    FitList();
#endif
    if (m_nMenuId != 0) {
        // The template's own copy of the menu gives way to the one the dialog keeps.
        HMENU templateMenu = ::GetMenu(m_hWnd);
        m_hMenu = LoadMenu(m_hResources, MAKEINTRESOURCE(m_nMenuId));
        ::SetMenu(m_hWnd, m_hMenu);
        if (templateMenu != 0 && templateMenu != m_hMenu) DestroyMenu(templateMenu);
    }
    return TRUE;
}

void CLogDialog::AddColumn(UINT heading, int width, int format) {
    m_list.InsertColumn(m_nColumns, Loaded(heading), format, width, m_nColumns);
    ++m_nColumns;
}

void CLogDialog::OnClearLog() {
    Store().Clear();
    m_list.DeleteAllItems();
}

void CLogDialog::DestroyLogMenu() {
    if (m_hMenu == 0) return;
    if (m_hWnd != 0 && ::GetMenu(m_hWnd) == m_hMenu) ::SetMenu(m_hWnd, 0);
    DestroyMenu(m_hMenu);
    m_hMenu = 0;
}

void CLogDialog::OnFileClose() {
    DestroyLogMenu();
    EndDialog(IDOK);
}

void CLogDialog::FitList() {
    if (m_list.m_hWnd == 0) return;
    RECT client = {};
    GetClientRect(&client);
#ifdef DIALER_CE
    // Below the command bar.
    if (m_commandBar.m_hWnd != 0) client.top += m_commandBar.Height();
#endif
    // Above the buttons a template lays out under the list (the Windows CE viewers' Export and
    // Clear Records), which stay where the template put them.
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != 0;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (child == m_list.m_hWnd) continue;
#ifdef DIALER_CE
        if (child == m_commandBar.m_hWnd) continue;
#endif
        RECT r = {};
        ::GetWindowRect(child, &r);
        ::MapWindowPoints(0, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        if (r.top > client.top) client.bottom = std::min(client.bottom, r.top);
    }
    m_list.MoveWindow(client.left + kListMargin / 2, client.top + kListMargin / 2,
                      client.right - client.left - kListMargin,
                      client.bottom - client.top - kListMargin);
}

void CLogDialog::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    FitList();
}

void CLogDialog::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    FitList();
}

LRESULT CLogDialog::OnHelpInfo(WPARAM, LPARAM) {
    App().ShowHelp(m_hWnd, m_nIDTemplate);
    return TRUE;
}

void CLogDialog::OnExport() {
    // The logs are named relative to the working directory, which the Save As dialog moves.
    TCHAR directory[kDirectoryRoom] = {};
    const DWORD kept = GetCurrentDirectory(kDirectoryRoom, directory);
    const bool restore = kept > 0 && kept < kDirectoryRoom;

    if (m_list.GetItemCount() == 0) {
        MessageBox(Loaded(NoItemsText()), Loaded(IDS_NOTHING_TO_EXPORT), MB_OK);
        return;
    }

    // "CSV Text Files (*.txt)", "*.txt" and the empty entry that ends the list. wsprintf
    // writes at most 1024 characters, its NUL included, whatever the length of the texts a
    // resource library brings; the one more keeps the NUL that ends the list.
    TCHAR filter[1024 + 1] = {};
    wsprintf(filter, static_cast<LPCTSTR>(Loaded(IDS_EXPORT_FILTER)),
             static_cast<LPCTSTR>(Loaded(IDS_CSV_FILES)), 0, 0);
    TCHAR file[kFileNameRoom] = {};
#ifdef DIALER_CE
    lstrcpyn(file, ProposedExportName(static_cast<time_t>(LogTimeNow())), kFileNameRoom);
#elif defined(IDS_EXPORT_FILE_NAME)
    const CString proposed =
        FormatTime(ToAnsi(static_cast<LPCTSTR>(Loaded(IDS_EXPORT_FILE_NAME))), LogTimeNow());
    lstrcpyn(file, proposed, kFileNameRoom);
#endif
    const CString title = Loaded(IDS_CSV_FILE_TITLE);

    OPENFILENAME dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = m_hWnd;
    dialog.lpstrFilter = filter;
    dialog.lpstrFile = file;
    dialog.nMaxFile = kFileNameRoom;
    dialog.lpstrTitle = title;
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (GetSaveFileName(&dialog) && !WriteExport(file))
        MessageBox(Loaded(IDS_CSV_NOT_SAVED), nullptr, MB_OK);

    if (restore) SetCurrentDirectory(directory);
}

BOOL CLogDialog::WriteExport(LPCTSTR path) const {
    // An existing file is replaced without asking.
    HANDLE file =
        CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    const TCHAR separator = App().GetExportSeparator();
    std::string text;
    const int items = m_list.GetItemCount();
    for (int item = 0; item < items; ++item) {
        tstring line;
        for (int column = 0; column < m_nColumns; ++column) {
            if (column > 0) line += separator;
            line += static_cast<LPCTSTR>(m_list.GetItemText(item, column));
        }
        // Written as a text file is on the platform: each line ends with CR LF.
        text += ToAnsi(line);
        text += "\r\n";
    }
    // A short or failed write (a full disk) is a file not saved.
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(text.size());
    const bool wrote = WriteFile(file, text.data(), size, &written, nullptr) && written == size;
    const bool closed = CloseHandle(file) != FALSE;
    return wrote && closed;
}
