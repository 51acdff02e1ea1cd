// The panel's data log window and the switch that opens it. The window is modeless and has no
// owner; its place and size on the screen are kept in the AppLog key.
#pragma once

#include "afx/afxwin.h"

// The window answers this with 1: whether a data log window is there.
#define WM_DATALOG_PRESENT 5031

// The data log switch, process-wide: logging on, logging to a file, and append.
extern BOOL g_bDataLogOn;
extern BOOL g_bDataLogToFile;
extern BOOL g_bDataLogAppend;

class CDataLogWnd : public CDialog {
    DECLARE_DYNAMIC(CDataLogWnd)

public:
    enum { IDD = 223 };
    CDataLogWnd();

    // Makes the window from template 223 of the form library, without owner.
    BOOL Create();
    using CDialog::Create;
    // A window without a stored place goes beside `sheet`, clear of it, on the screen.
    void PlaceBeside(HWND sheet);

protected:
    // Moves the window to the stored place when all four values are there and none is beyond
    // 2000 either way.
    BOOL OnInitDialog() override;
    // Stores the place unless the window is maximised.
    void OnMove(int x, int y);
    void OnSize(UINT type, int cx, int cy);
    void OnContextMenu(CWnd* wnd, CPoint point);
    LRESULT OnPresent(WPARAM wParam, LPARAM lParam);
    // Closing ends the window (a modeless dialog is not hidden but destroyed).
    void OnOK() override;
    void OnCancel() override;

    DECLARE_MESSAGE_MAP()

private:
    BOOL m_bPlaced = FALSE;  // the stored place was taken
};

// The one data log window object, made on first use; its window exists while it is open.
CDataLogWnd& DataLogWnd();

// Sets the switch from a data log save: to-file only with logging; when logging is on, opens the
// window if it is not open (beside `sheet` when it has no stored place), or restores and shows
// the open one, and then records append and turns logging on. A window that cannot be made
// leaves logging off.
void ApplyDataLogSwitch(BOOL enabled, BOOL toFile, BOOL append, HWND sheet = 0);
// Destroys the window when it is open and the object (the library is being unloaded).
void CloseDataLogWindow();
