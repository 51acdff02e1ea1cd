// Message maps: static tables that map a message, a command id or id range (with its
// notification code), or a WM_NOTIFY code to a member of the class.
//
// A class with a map says DECLARE_MESSAGE_MAP() in its declaration and defines the table with
// BEGIN_MESSAGE_MAP(Class, Base) ... END_MESSAGE_MAP(). Look-up walks the class's table, then
// its base's, up to CCmdTarget; the first matching entry wins. Each entry holds a small
// function, made by the macro from the member's name, that unpacks the message's parameters
// into the member's arguments; so a handler of the wrong signature does not compile. Handlers
// are named as in the class (ON_BN_CLICKED(IDC_CONNECT, OnConnect)); a handler named with its
// class (CWinApp::OnHelp) is called as that class's member.
#pragma once

#include "afx/afxdefs.h"

AFX_BEGIN_NAMESPACE

class CCmdTarget;

// Runs the handler; FALSE when the entry, having looked at the message, leaves it unhandled.
typedef BOOL (*AFX_MSGTHUNK)(CCmdTarget* target, WPARAM wParam, LPARAM lParam, LRESULT* result);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;          // the message; WM_COMMAND or WM_NOTIFY for commands and notifications
    UINT nCode;             // notification code of WM_COMMAND and WM_NOTIFY entries
    UINT nID;               // first id of the range
    UINT nLastID;           // last id of the range
    const UINT* pnMessage;  // a registered message: where its number is kept (nMessage unused)
    AFX_MSGTHUNK pfn;       // null ends the table
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

AFX_END_NAMESPACE

#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)          \
    const AFX_MSGMAP* theClass::GetMessageMap() const { \
        return GetThisMessageMap();                     \
    }                                                   \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {   \
        using ThisClass [[maybe_unused]] = theClass;    \
        typedef baseClass TheBaseClass;                 \
        static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                             \
    { 0, 0, 0, 0, nullptr, nullptr }                                                  \
    }                                                                                 \
    ;                                                                                 \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &messageMap;                                                               \
    }

// The handler call of an entry: `call` uses p (the object), wp, lp and r (the result).
#define AFX_THUNK(call)                                                \
    [](CCmdTarget* target, WPARAM wp, LPARAM lp, LRESULT* r) -> BOOL { \
        ThisClass* p = static_cast<ThisClass*>(target);                \
        (void)p, (void)wp, (void)lp, (void)r;                          \
        call;                                                          \
        return TRUE;                                                   \
    }

// ---- Commands and control notifications (WM_COMMAND)

#define ON_COMMAND(id, memberFxn) {WM_COMMAND, 0, (id), (id), nullptr, AFX_THUNK(p->memberFxn())},
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
    {WM_COMMAND, 0, (id), (idLast), nullptr, AFX_THUNK(p->memberFxn(LOWORD(wp)))},
#define ON_CONTROL(code, id, memberFxn) \
    {WM_COMMAND, (code), (id), (id), nullptr, AFX_THUNK(p->memberFxn())},
#define ON_CONTROL_RANGE(code, id, idLast, memberFxn) \
    {WM_COMMAND, (code), (id), (idLast), nullptr, AFX_THUNK(p->memberFxn(LOWORD(wp)))},

#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(CBN_DBLCLK, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)

// ---- Notifications (WM_NOTIFY): void member(NMHDR*, LRESULT*), ranges with the id first

#define ON_NOTIFY(code, id, memberFxn)   \
    {WM_NOTIFY, static_cast<UINT>(code), \
     (id),      (id),                    \
     nullptr,   AFX_THUNK(p->memberFxn(reinterpret_cast<NMHDR*>(lp), r))},
#define ON_NOTIFY_RANGE(code, id, idLast, memberFxn) \
    {WM_NOTIFY, static_cast<UINT>(code),             \
     (id),      (idLast),                            \
     nullptr,   AFX_THUNK(p->memberFxn(static_cast<UINT>(wp), reinterpret_cast<NMHDR*>(lp), r))},

// ---- Any message: LRESULT member(WPARAM, LPARAM)

#define ON_MESSAGE(message, memberFxn) \
    {(message), 0, 0, 0, nullptr, AFX_THUNK(*r = p->memberFxn(wp, lp))},
// `variable` holds the number RegisterWindowMessage gave; it is read at each look-up, so it may
// be registered after the table was first used.
#define ON_REGISTERED_MESSAGE(variable, memberFxn) \
    {0, 0, 0, 0, &(variable), AFX_THUNK(*r = p->memberFxn(wp, lp))},

// ---- Window messages with their parameters unpacked

#define ON_WM_CREATE()      \
    {WM_CREATE, 0,       0, \
     0,         nullptr, AFX_THUNK(*r = p->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lp)))},
#define ON_WM_TIMER() \
    {WM_TIMER, 0, 0, 0, nullptr, AFX_THUNK(p->OnTimer(static_cast<UINT_PTR>(wp)))},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, 0, nullptr, AFX_THUNK(p->OnDestroy())},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, nullptr, AFX_THUNK(p->OnClose())},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, nullptr, AFX_THUNK(p->OnPaint())},
#define ON_WM_SIZE() \
    {WM_SIZE, 0,     \
     0,       0,     \
     nullptr, AFX_THUNK(p->OnSize(static_cast<UINT>(wp), GET_X_LPARAM(lp), GET_Y_LPARAM(lp)))},
#define ON_WM_SYSCOMMAND() \
    {WM_SYSCOMMAND, 0, 0, 0, nullptr, AFX_THUNK(p->OnSysCommand(static_cast<UINT>(wp), lp))},
#define ON_WM_SHOWWINDOW() \
    {WM_SHOWWINDOW,        \
     0,                    \
     0,                    \
     0,                    \
     nullptr,              \
     AFX_THUNK(p->OnShowWindow(static_cast<BOOL>(wp), static_cast<UINT>(lp)))},
#define ON_WM_ACTIVATE()                                                          \
    {WM_ACTIVATE,                                                                 \
     0,                                                                           \
     0,                                                                           \
     0,                                                                           \
     nullptr,                                                                     \
     AFX_THUNK(p->OnActivate(LOWORD(wp), CWnd::FromHandle(static_cast<HWND>(lp)), \
                             static_cast<BOOL>(HIWORD(wp))))},
#define ON_WM_SETFOCUS()      \
    {WM_SETFOCUS, 0,       0, \
     0,           nullptr, AFX_THUNK(p->OnSetFocus(CWnd::FromHandle(static_cast<HWND>(wp))))},
#define ON_WM_LBUTTONDOWN() \
    {WM_LBUTTONDOWN,        \
     0,                     \
     0,                     \
     0,                     \
     nullptr,               \
     AFX_THUNK(             \
         p->OnLButtonDown(static_cast<UINT>(wp), CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp))))},
#define ON_WM_LBUTTONUP() \
    {WM_LBUTTONUP,        \
     0,                   \
     0,                   \
     0,                   \
     nullptr,             \
     AFX_THUNK(           \
         p->OnLButtonUp(static_cast<UINT>(wp), CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp))))},
#define ON_WM_MOVE() \
    {WM_MOVE, 0, 0, 0, nullptr, AFX_THUNK(p->OnMove(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)))},
// BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
#define ON_WM_SETCURSOR()                                                               \
    {WM_SETCURSOR,                                                                      \
     0,                                                                                 \
     0,                                                                                 \
     0,                                                                                 \
     nullptr,                                                                           \
     AFX_THUNK(*r = p->OnSetCursor(CWnd::FromHandle(static_cast<HWND>(wp)), LOWORD(lp), \
                                   HIWORD(lp)))},
// LRESULT OnNcHitTest(CPoint point), the point on the screen
#define ON_WM_NCHITTEST() \
    {WM_NCHITTEST,        \
     0,                   \
     0,                   \
     0,                   \
     nullptr,             \
     AFX_THUNK(*r = p->OnNcHitTest(CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp))))},
// void OnContextMenu(CWnd* wnd, CPoint point), the point on the screen
#define ON_WM_CONTEXTMENU()                                              \
    {WM_CONTEXTMENU,                                                     \
     0,                                                                  \
     0,                                                                  \
     0,                                                                  \
     nullptr,                                                            \
     AFX_THUNK(p->OnContextMenu(CWnd::FromHandle(static_cast<HWND>(wp)), \
                                CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp))))},

// ---- Messages a control's parent reflects to the control's own object

// The colour messages (WM_CTLCOLORMSGBOX to WM_CTLCOLORSTATIC) reach a control's map as this
// one, wParam the DC and lParam the kind (CTLCOLOR_).
#define WM_REFLECT_BASE 0xBC00
#define WM_CTLCOLOR 0x0019
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6
// HBRUSH CtlColor(CDC* dc, UINT ctlColor): a brush paints the control, which then draws with
// the DC as the handler left it; null leaves the message to the parent.
#define ON_WM_CTLCOLOR_REFLECT()                                            \
    {WM_REFLECT_BASE + WM_CTLCOLOR,                                         \
     0,                                                                     \
     0,                                                                     \
     0,                                                                     \
     nullptr,                                                               \
     [](CCmdTarget* target, WPARAM wp, LPARAM lp, LRESULT* r) -> BOOL {     \
         HBRUSH brush = static_cast<ThisClass*>(target)->CtlColor(          \
             CDC::FromHandle(static_cast<HDC>(wp)), static_cast<UINT>(lp)); \
         *r = static_cast<LRESULT>(brush);                                  \
         return brush != 0;                                                 \
     }},
