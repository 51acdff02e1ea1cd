// Command targets: message-map look-up and the counted wait cursor.
#include "afx/afxwin.h"

// Finds the handler for a message or command by walking a chain of message maps from the object's
// own class towards its bases, and forwards wait-cursor changes to the application object.
// OnCmdMsg looks up a WM_COMMAND entry with FindEntry and calls it. A null pfn ends each table, so
// an entry without a handler would hide those after it.
AFX_BEGIN_NAMESPACE

CCmdTarget::CCmdTarget() = default;
CCmdTarget::~CCmdTarget() = default;

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The only entry is the terminator, and the null base map below ends the chain here.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP messageMap = {nullptr, entries};
    return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(UINT message, UINT code, UINT id) const {
    bool byCode = message == WM_COMMAND || message == WM_NOTIFY;
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn != nullptr; ++e) {
            if (e->pnMessage != nullptr) {
                // A registered message that has not been registered yet matches nothing.
                if (*e->pnMessage != 0 && *e->pnMessage == message) return e;
                continue;
            }
            if (e->nMessage != message) continue;
            if (!byCode) return e;
            // Both ends are inclusive: a range of 100 to 109 takes id 105, if the code is equal
            // too.
            if (e->nCode == code && id >= e->nID && id <= e->nLastID) return e;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, WPARAM wParam, LPARAM lParam) {
    const AFX_MSGMAP_ENTRY* e = FindEntry(WM_COMMAND, static_cast<UINT>(nCode), nID);
    if (e == nullptr) return FALSE;
    LRESULT ignored = 0;
    // A handler that answers FALSE counts as not handling the command, so CDialog and CFrameWnd
    // route it onwards.
    return e->pfn(this, wParam, lParam, &ignored);
}

// Without an application object there is no count to keep, and no cursor changes.
static void WaitCursor(int code) {
    if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(code);
}

void CCmdTarget::BeginWaitCursor() {
    WaitCursor(1);
}
void CCmdTarget::EndWaitCursor() {
    WaitCursor(-1);
}
void CCmdTarget::RestoreWaitCursor() {
    WaitCursor(0);
}

CWaitCursor::CWaitCursor() {
    WaitCursor(1);
}
CWaitCursor::~CWaitCursor() {
    WaitCursor(-1);
}
void CWaitCursor::Restore() {
    WaitCursor(0);
}

AFX_END_NAMESPACE
