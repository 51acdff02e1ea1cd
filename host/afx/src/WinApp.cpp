// The application object, the program's entry through it, the resource handle and the
// framework's message boxes.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "afx/afxwin.h"
#include "afxos.h"

// Starts, runs and ends the program around its application object. Each CWinApp enters a list when
// constructed, and the first one still listed is the application that AfxGetApp returns.
// AfxWinMain fills in that object, calls InitApplication and InitInstance, and passes control to
// Run, whose loop lasts until WM_QUIT; the exit code comes from ExitInstance. The list and the
// resource handle share one lock, while the wait cursor has its own.
AFX_BEGIN_NAMESPACE

namespace {

// What the framework keeps for the process. Made on first use and never destroyed: application
// objects of libraries are constructed and destroyed around it in any order.
struct AppState {
    std::mutex lock;
    std::vector<CWinApp*> apps;  // in order of construction
    HINSTANCE resources = 0;     // 0: the program's own module
};

AppState& State() {
    static auto* state = new AppState;
    return *state;
}

}  // namespace

namespace afxos {

std::basic_string<TCHAR> AppCaption() {
    CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_pszAppName != nullptr) return app->m_pszAppName;
    TCHAR path[MAX_PATH] = {};
    ModuleFileName(0, path, MAX_PATH);
    std::basic_string<TCHAR> name(path);
    size_t slash = name.find_last_of(_T("\\/"));
    if (slash != name.npos) name.erase(0, slash + 1);
    // Only the last extension goes, and a name that starts with its only dot stays whole:
    // "edit.exe" gives "edit", ".edit" stays ".edit".
    size_t dot = name.rfind('.');
    if (dot != name.npos && dot > 0) name.erase(dot);
    return name;
}

HWND TopLevel(HWND hwnd) {
    // The style is tested before each step because GetParent returns the owner of a pop-up window;
    // without the test the walk would leave a dialog for its owner.
    while (hwnd != 0 && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) {
        HWND parent = GetParent(hwnd);
        if (parent == 0) break;
        hwnd = parent;
    }
    return hwnd;
}

HWND ModalOwner(const CWnd* self) {
    CWnd* main = AfxGetMainWnd();
    if (main == nullptr || main == self || main->m_hWnd == 0) return 0;
    return GetLastActivePopup(main->m_hWnd);
}

}  // namespace afxos

CWinApp::CWinApp(LPCTSTR appName) {
    if (appName != nullptr) {
        m_appName = appName;
        m_pszAppName = m_appName;
    }
    std::lock_guard<std::mutex> guard(State().lock);
    State().apps.push_back(this);
}

CWinApp::~CWinApp() {
    std::lock_guard<std::mutex> guard(State().lock);
    auto& apps = State().apps;
    apps.erase(std::remove(apps.begin(), apps.end(), this), apps.end());
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

BOOL CWinApp::InitApplication() {
    return TRUE;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::Run() {
    // Without a main window there is nothing to wait for: a program that did its work in
    // InitInstance ends here.
    if (m_pMainWnd == nullptr) return ExitInstance();
    MSG msg{};
    // GetMessage gives 0 for WM_QUIT and -1 for an error; comparing with > 0 ends the loop on
    // both.
    while (afxos::GetMsg(&msg) > 0) {
        bool taken = false;
        // The target window's object is asked first, then those of its parents; windows without a
        // permanent object are passed over. The first to return TRUE keeps the message from being
        // dispatched.
        for (HWND h = msg.hwnd; h != 0 && !taken; h = GetParent(h)) {
            CWnd* w = CWnd::FromHandlePermanent(h);
            taken = w != nullptr && w->PreTranslateMessage(&msg);
        }
        if (taken) continue;
        TranslateMessage(&msg);
        afxos::Dispatch(&msg);
    }
    // Only WM_QUIT carries an exit code in wParam; a loop ended by an error yields 0.
    m_exitCode = msg.message == WM_QUIT ? static_cast<int>(msg.wParam) : 0;
    return ExitInstance();
}

int CWinApp::ExitInstance() {
    return m_exitCode;
}

BOOL CWinApp::Enable3dControls() {
    return TRUE;
}

BOOL CWinApp::Enable3dControlsStatic() {
    return TRUE;
}

namespace {

struct WaitState {
    std::mutex lock;
    int count = 0;
    HCURSOR restore = 0;
};

WaitState& Wait() {
    static auto* state = new WaitState;
    return *state;
}

}  // namespace

// Positive begins a wait, negative ends one, and 0 shows the wait cursor again while one is open.
// The earlier cursor is saved only at the outermost Begin: Begin, Begin, End, End counts 1, 2, 1,
// 0, and the last End restores it.
void CWinApp::DoWaitCursor(int nCode) {
    WaitState& w = Wait();
    std::lock_guard<std::mutex> guard(w.lock);
    HCURSOR wait = LoadCursorW(0, IDC_WAIT);
    if (nCode > 0) {
        if (w.count++ == 0) {
            w.restore = SetCursor(wait);
        } else {
            SetCursor(wait);
        }
    } else if (nCode < 0) {
        // An End without its Begin is ignored rather than counted below zero.
        if (w.count > 0 && --w.count == 0) SetCursor(w.restore);
    } else if (w.count > 0) {
        SetCursor(wait);
    }
}

int CWinApp::GetWaitCursorCount() const {
    std::lock_guard<std::mutex> guard(Wait().lock);
    return Wait().count;
}

void CWinApp::OnHelp() {
    fprintf(stderr, "afx: help was asked for (ID_HELP); no help viewer is built yet\n");
}

CWinApp* AfxGetApp() {
    std::lock_guard<std::mutex> guard(State().lock);
    return State().apps.empty() ? nullptr : State().apps.front();
}

CWnd* AfxGetMainWnd() {
    CWinApp* app = AfxGetApp();
    return app != nullptr ? app->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle() {
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->m_hInstance != 0 ? app->m_hInstance : GetModuleHandleW(nullptr);
}

HINSTANCE AfxGetResourceHandle() {
    // The lock is released before AfxGetInstanceHandle runs, since that takes the same
    // non-recursive mutex through AfxGetApp.
    HINSTANCE resources;
    {
        std::lock_guard<std::mutex> guard(State().lock);
        resources = State().resources;
    }
    return resources != 0 ? resources : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE resources) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().resources = resources;
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT) {
    // Owned by the window the user works in: the one holding the focus, else the main window.
    HWND owner = afxos::TopLevel(::GetFocus());
    if (owner == 0) {
        CWnd* main = AfxGetMainWnd();
        owner = main != nullptr ? main->m_hWnd : 0;
    }
    return afxos::Box(owner, text, afxos::AppCaption().c_str(), type);
}

int AfxMessageBox(UINT textId, UINT type, UINT helpId) {
    CString text;
    text.LoadString(textId);
    return AfxMessageBox(text, type, helpId);
}

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        fprintf(stderr, "afx: the program has no application object\n");
        return 1;
    }
    app->m_hInstance = GetModuleHandleW(nullptr);
    // The program's own name in argv[0] is left out: "prog -x file" gives "-x file".
    for (int i = 1; i < argc; ++i) {
        if (i > 1) app->m_cmdLine += ' ';
        // Arguments arrive in UTF-8 from Linux.
        app->m_cmdLine += CString(host::Utf8ToWide(argv[i]).c_str());
    }
    // Set only after the loop, since appending may move the string's buffer.
    app->m_lpCmdLine = app->m_cmdLine;
    if (app->m_pszAppName == nullptr) {
        app->m_appName = afxos::AppCaption().c_str();
        app->m_pszAppName = app->m_appName;
    }
    // InitInstance is not called when InitApplication fails. On either failure a main window
    // already made is destroyed, and ExitInstance still runs.
    if (!app->InitApplication() || !app->InitInstance()) {
        if (app->m_pMainWnd != nullptr && app->m_pMainWnd->m_hWnd != 0)
            app->m_pMainWnd->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}

AFX_END_NAMESPACE
