// The framework's windows: command targets with message maps, the application object, windows
// attached to the host's HWNDs, dialogs over the host's dialog manager, and the wait cursor.
//
// A CWnd is attached to an HWND in a process-wide handle map. A window the framework made or
// subclassed (dialogs, and controls bound by DDX_Control) has its procedure replaced by the
// framework's, which hands every message to CWnd::WindowProc: the message map first, then the
// window's previous procedure. Windows merely looked up (FromHandle, GetDlgItem) get a
// temporary CWnd of the calling thread, kept while the window lives.
//
// The program's entry (AfxWinMain, which the afxmain and afxumain libraries call from main)
// runs the application object: InitInstance, then the message loop of Run only when it
// answered TRUE, and ExitInstance. There is one application object per program or library; the
// first one constructed that is still alive is AfxGetApp(). The resource handle is one per
// process: AfxSetResourceHandle changes where every LoadString, dialog template and DLGINIT
// look-up of the framework goes.
#pragma once

#include "afx/afxcoll.h"
#include "afx/afxgdi.h"
#include "afx/afxmsg.h"
#include "afx/afxobj.h"
#include "afx/afxstr.h"
#include "afx/afxtime.h"

// Command ids of the framework, routed like menu commands.
#ifndef ID_HELP
#define ID_FILE_CLOSE 0xE102
#define ID_EDIT_CLEAR 0xE120
#define ID_HELP 0xE146
#endif

// Styles of LoadFrame that the frame takes for itself (they never reach the window).
#define FWS_ADDTOTITLE 0x00008000L
#define FWS_PREFIXTITLE 0x00004000L
#define FWS_SNAPTOBARS 0x00002000L
// Control ids of the framework's bars and panes.
#define AFX_IDW_TOOLBAR 0xE800
#define AFX_IDW_PANE_FIRST 0xE900

AFX_BEGIN_NAMESPACE

class CDataExchange;
class CWnd;

// What a window is made with, as PreCreateWindow may change it. The record WM_CREATE carries
// (OnCreate) is the host's, whose texts are UTF-16: the 8-bit build reads none of them.
struct CREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCTSTR lpszName;
    LPCTSTR lpszClass;
    DWORD dwExStyle;
};
typedef CREATESTRUCTW* LPCREATESTRUCT;

// A window class whose windows the framework's objects take over as they are made (Create);
// named after its style, cursor, brush and icon, registered once per process. The name stays
// valid for the life of the process.
LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = 0, HBRUSH background = 0,
                            HICON icon = 0);

struct CPoint : POINT {
    CPoint() : POINT{0, 0} {}
    CPoint(int x0, int y0) : POINT{x0, y0} {}
};

// What a message map hangs on.
class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)

public:
    CCmdTarget();
    virtual ~CCmdTarget();
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // The WM_COMMAND entry for (id, code) in this object's tables; TRUE when one ran.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, WPARAM wParam, LPARAM lParam);

    // The wait cursor, counted: shown from the first Begin to the last End.
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
    // The first entry of this object's tables (class first, then its bases) for the message.
    const AFX_MSGMAP_ENTRY* FindEntry(UINT message, UINT code, UINT id) const;
};

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)

public:
    explicit CWinApp(LPCTSTR appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitApplication();
    virtual BOOL InitInstance();
    // The message loop; ends at WM_QUIT (at once when there is no main window) and gives
    // ExitInstance's answer.
    virtual int Run();
    virtual int ExitInstance();
    // Controls are drawn three-dimensional always; kept for the programs that ask.
    BOOL Enable3dControls();
    BOOL Enable3dControlsStatic();
    // nCode 1 shows (counts up), -1 counts down and restores the cursor at zero, 0 shows the
    // wait cursor again if the count is above zero.
    virtual void DoWaitCursor(int nCode);
    int GetWaitCursorCount() const;

    // The framework's help command (ID_HELP); no help viewer is built yet.
    void OnHelp();

    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = 0;
    LPCTSTR m_pszAppName = nullptr;  // caption of AfxMessageBox; the program's name by default
    LPCTSTR m_lpCmdLine = nullptr;   // the arguments after the program name, joined by blanks
    int m_nCmdShow = SW_SHOWNORMAL;

    DECLARE_MESSAGE_MAP()

private:
    friend int AfxWinMain(int argc, char** argv);
    CString m_appName;
    CString m_cmdLine;
    int m_exitCode = 0;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE resources);
// A message box owned by the main window, captioned with the application's name.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT textId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));
int AfxWinMain(int argc, char** argv);

// The wait cursor for the life of the object.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore();
};

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)

public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd = 0;

    // The places SetWindowPos puts a window in the z-order.
    static const CWnd wndTop;
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;

    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The window's permanent object, else a temporary one of this thread; null for 0.
    static CWnd* FromHandle(HWND hwnd);
    static CWnd* FromHandlePermanent(HWND hwnd);
    BOOL Attach(HWND hwnd);
    HWND Detach();
    // Attaches and routes the window's messages through this object's message map.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    virtual BOOL DestroyWindow();
    // Before the window is made (Create): the record may be changed; FALSE stops the making.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);

    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    CWnd* GetParent() const;
    static CWnd* GetFocus();
    CWnd* SetFocus();

    void SetWindowText(LPCTSTR text);
    int GetWindowText(LPTSTR buffer, int max) const;
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int id, LPCTSTR text);
    int GetDlgItemText(int id, CString& text) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;

    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int cmdShow);
    BOOL IsWindowVisible() const;
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void GetWindowRect(LPRECT rect) const;
    void GetClientRect(LPRECT rect) const;
    void Invalidate(BOOL erase = TRUE);
    void UpdateWindow();

    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);

    // Data exchange with the controls: FALSE (after the prompt) when a field failed to parse or
    // validate; the focus is then on that field.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // Every message of a window whose procedure is the framework's.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Keyboard handling before dispatch in the application's loop; TRUE takes the message.
    virtual BOOL PreTranslateMessage(MSG* msg);

protected:
    // The message map: TRUE with *result when an entry handled the message.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A message about this control that its parent's object passes on (WM_DRAWITEM of an
    // owner-drawn control, the WM_CTLCOLOR messages): TRUE with *result when the control handled
    // it itself. By default the control's own map answers the colour messages through its
    // ON_WM_CTLCOLOR_REFLECT entry.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The window's previous procedure, or the host's default one.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default processing of the message being handled.
    LRESULT Default();
    virtual void DoDataExchange(CDataExchange* dx);
    // After the window is gone and detached; objects that delete themselves do it here.
    virtual void PostNcDestroy();

    // Default handlers of the ON_WM_ entries: the default processing.
    int OnCreate(LPCREATESTRUCT create);
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    void OnClose();
    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnShowWindow(BOOL show, UINT status);
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    void OnSetFocus(CWnd* oldFocus);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    LRESULT OnNcHitTest(CPoint point);
    void OnMove(int x, int y);
    void OnContextMenu(CWnd* wnd, CPoint point);

    static const AFX_MSGMAP* GetThisMessageMap();
    const AFX_MSGMAP* GetMessageMap() const override;

    WNDPROC m_pfnSuper = nullptr;

private:
    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend class CFrameWnd;
    // One of the z-order places above: not a window, never attached.
    explicit CWnd(HWND place) : m_hWnd(place) {}
    void OnNcDestroyed();
};

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)

public:
    CDialog();
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog from the current resource module; its EndDialog result, or -1 when it
    // could not be made.
    virtual INT_PTR DoModal();
    // Modeless: made from the template (shown when the template says WS_VISIBLE).
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    void EndDialog(int result);
    void GotoDlgCtrl(CWnd* control);
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void SetDefID(UINT id);
    DWORD GetDefID() const;

    virtual BOOL OnInitDialog();
    BOOL PreTranslateMessage(MSG* msg) override;

    UINT m_nIDHelp = 0;

protected:
    // Takes the controls' values (UpdateData) and, when they are good, ends with IDOK.
    virtual void OnOK();
    // Ends with IDCANCEL; the Escape key and the close box come here.
    virtual void OnCancel();
    BOOL OnCmdMsg(UINT nID, int nCode, WPARAM wParam, LPARAM lParam) override;

    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;

    DECLARE_MESSAGE_MAP()

private:
    friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    void ExecuteDlgInit();
};

// A frame window: the program's main window, made from the resources of one id (its title is
// the string of that id, up to the first line break). A modeless child dialog, or any child
// window, may stand in it as its view (SetActiveView): the view fills the frame's client area,
// takes the focus when the frame gets it, and is handed every command the frame's own message
// map does not handle; what the view leaves unhandled goes to the frame, then the application.
// Frames are made with new: the frame deletes itself once its window is gone.
class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)

public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Makes the frame from the resources of nIDResource (title), with the style given minus
    // the FWS_ flags, at the default place and size (the whole screen of a handheld).
    virtual BOOL LoadFrame(UINT nIDResource,
                           DWORD defaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* parent = nullptr, void* context = nullptr);
    // Makes the window: PreCreateWindow may change the record; a null class is the frame's
    // default one. FALSE when it could not be made (OnCreate answered -1).
    BOOL Create(LPCTSTR className, LPCTSTR title, DWORD style = WS_OVERLAPPEDWINDOW,
                const RECT* rect = nullptr, CWnd* parent = nullptr, DWORD exStyle = 0);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    void SetActiveView(CWnd* view);
    CWnd* GetActiveView() const;
    // Fits the view to the client area.
    virtual void RecalcLayout();
    void SetTitle(LPCTSTR title);
    CString GetTitle() const;
    // Shows the title in the caption (no document: the title alone).
    virtual void OnUpdateFrameTitle(BOOL addToTitle);

    // The frame's own map, then the view's, then the application's.
    BOOL OnCmdMsg(UINT nID, int nCode, WPARAM wParam, LPARAM lParam) override;
    // A command the view left: the frame's own map, then the application's; FALSE at once
    // when the frame is the one that handed it to the view.
    BOOL OnViewCmdMsg(UINT nID, int nCode, WPARAM wParam, LPARAM lParam);

    UINT m_nIDHelp = 0;

protected:
    int OnCreate(LPCREATESTRUCT create);
    void OnSetFocus(CWnd* oldFocus);
    void OnSize(UINT type, int cx, int cy);
    // Destroys the window, which ends the program when it is the main window.
    void OnClose();
    void PostNcDestroy() override;

    CString m_strTitle;
    DWORD m_dwFrameStyle = 0;  // the FWS_ flags LoadFrame was given

    DECLARE_MESSAGE_MAP()

private:
    CWnd* m_pViewActive = nullptr;
    bool m_inView = false;  // a command is with the view
};

AFX_END_NAMESPACE

#include "afx/afxctl.h"
#include "afx/afxdd.h"
#include "afx/afxdlgs.h"
