// Menus: menus from MENU resources or built at run time, a window's menu bar, the system menu,
// and pop-up menus tracked at a screen point.
//
// A menu bar (SetMenu) is drawn across the top of the window in the classic look, as a child
// window of the host's that the window grows by; the window's own children move down with it,
// so client coordinates count from the top of the bar. A press on a title drops its pop-up;
// in a pop-up the arrows move, Enter picks, Escape or a press elsewhere in the program closes.
// A pick of an enabled command posts WM_COMMAND (wParam: the id, notification 0; lParam 0) to
// the window; greyed items and separators pick nothing. TrackPopupMenu(Ex) runs the same pop-up
// at a screen point; with TPM_RETURNCMD it returns the pick (0 for none) and posts nothing.
//
// Every pick and every closed pop-up is appended to run/ui.log, as message boxes are:
//     Menu pid=P tid=T owner=0xH menu=0xM id=N text="..."
// (id=0 and text="" when nothing was picked). With HOST_ANSWERS set (see host/window.h),
// TrackPopupMenu takes its pick from the next line of that file instead of showing anything:
// a command id (or the word MENU then the id); 0, CANCEL and DEFAULT pick nothing, as does an
// id that is no enabled command of the menu.
//
// A greyed or disabled SC_CLOSE in a window's system menu leaves the window without a working
// close box: the display's close request is dropped.
#pragma once

#include "window.h"

#define MF_INSERT 0x00000000L
#define MF_CHANGE 0x00000080L
#define MF_APPEND 0x00000100L
#define MF_DELETE 0x00000200L
#define MF_REMOVE 0x00001000L
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_STRING 0x00000000L
#define MF_BITMAP 0x00000004L
#define MF_OWNERDRAW 0x00000100L
#define MF_POPUP 0x00000010L
#define MF_MENUBARBREAK 0x00000020L
#define MF_MENUBREAK 0x00000040L
#define MF_HILITE 0x00000080L
#define MF_DEFAULT 0x00001000L
#define MF_END 0x00000080L

#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L

#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MAXIMIZE 0xF030
#define SC_RESTORE 0xF120

#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117

HOSTAPI HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName);
HOSTAPI HMENU LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName);
HOSTAPI HMENU CreatePopupMenu(void);
HOSTAPI BOOL DestroyMenu(HMENU hMenu);
HOSTAPI BOOL IsMenu(HMENU hMenu);
HOSTAPI BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
HOSTAPI BOOL InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                         LPCWSTR lpNewItem);
HOSTAPI BOOL ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                         LPCSTR lpNewItem);
HOSTAPI BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
HOSTAPI HMENU GetSubMenu(HMENU hMenu, int nPos);
HOSTAPI int GetMenuItemCount(HMENU hMenu);
HOSTAPI UINT GetMenuItemID(HMENU hMenu, int nPos);
HOSTAPI UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
HOSTAPI int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags);
HOSTAPI int GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags);
// The previous MF_GRAYED | MF_DISABLED bits, or -1 when there is no such item.
HOSTAPI BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
// The previous MF_CHECKED bit, or -1 when there is no such item.
HOSTAPI DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
HOSTAPI BOOL SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos);
HOSTAPI UINT GetMenuDefaultItem(HMENU hMenu, UINT fByPos, UINT gmdiFlags);
HOSTAPI HMENU GetMenu(HWND hWnd);
HOSTAPI BOOL SetMenu(HWND hWnd, HMENU hMenu);
// The window's own copy of the system menu: Restore, Move, Size, Minimize, Maximize, a
// separator and Close. bRevert gives the copy back to its first state and returns 0.
HOSTAPI HMENU GetSystemMenu(HWND hWnd, BOOL bRevert);
HOSTAPI BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd,
                            const RECT* prcRect);
