// The host calls of the build's text width: the framework's sources are written once and call
// these, which take the A functions in the 8-bit build and the W functions in the UTF-16 one.
#pragma once

#include <string>
#include <string_view>

#include "afx/afxdefs.h"

AFX_BEGIN_NAMESPACE
class CWnd;
namespace afxos {

#ifdef UNICODE
inline LRESULT Send(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return SendMessageW(w, m, wp, lp);
}
inline BOOL Post(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return PostMessageW(w, m, wp, lp);
}
inline LRESULT DefProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(w, m, wp, lp);
}
inline LRESULT CallProc(WNDPROC p, HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return CallWindowProcW(p, w, m, wp, lp);
}
inline BOOL SetText(HWND w, LPCTSTR t) {
    return SetWindowTextW(w, t);
}
inline int GetText(HWND w, LPTSTR b, int n) {
    return GetWindowTextW(w, b, n);
}
inline int Box(HWND w, LPCTSTR t, LPCTSTR c, UINT s) {
    return MessageBoxW(w, t, c, s);
}
inline INT_PTR DialogBox(HINSTANCE m, UINT id, HWND o, DLGPROC p, LPARAM l) {
    return DialogBoxParamW(m, MAKEINTRESOURCEW(id), o, p, l);
}
inline HWND CreateDialog(HINSTANCE m, UINT id, HWND o, DLGPROC p, LPARAM l) {
    return CreateDialogParamW(m, MAKEINTRESOURCEW(id), o, p, l);
}
inline BOOL GetMsg(MSG* m) {
    return GetMessageW(m, 0, 0, 0);
}
inline LRESULT Dispatch(const MSG* m) {
    return DispatchMessageW(m);
}
inline DWORD ModuleFileName(HMODULE m, LPTSTR b, DWORD n) {
    return GetModuleFileNameW(m, b, n);
}
#else
inline LRESULT Send(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return SendMessageA(w, m, wp, lp);
}
inline BOOL Post(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return PostMessageA(w, m, wp, lp);
}
inline LRESULT DefProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(w, m, wp, lp);
}
inline LRESULT CallProc(WNDPROC p, HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return CallWindowProcA(p, w, m, wp, lp);
}
inline BOOL SetText(HWND w, LPCTSTR t) {
    return SetWindowTextA(w, t);
}
inline int GetText(HWND w, LPTSTR b, int n) {
    return GetWindowTextA(w, b, n);
}
inline int Box(HWND w, LPCTSTR t, LPCTSTR c, UINT s) {
    return MessageBoxA(w, t, c, s);
}
inline INT_PTR DialogBox(HINSTANCE m, UINT id, HWND o, DLGPROC p, LPARAM l) {
    return DialogBoxParamA(m, MAKEINTRESOURCEA(id), o, p, l);
}
inline HWND CreateDialog(HINSTANCE m, UINT id, HWND o, DLGPROC p, LPARAM l) {
    return CreateDialogParamA(m, MAKEINTRESOURCEA(id), o, p, l);
}
inline BOOL GetMsg(MSG* m) {
    return GetMessageA(m, 0, 0, 0);
}
inline LRESULT Dispatch(const MSG* m) {
    return DispatchMessageA(m);
}
inline DWORD ModuleFileName(HMODULE m, LPTSTR b, DWORD n) {
    return GetModuleFileNameA(m, b, n);
}
#endif

// Text of either width in the build's width (code page 1252 on the 8-bit side).
std::basic_string<TCHAR> FromNarrow(std::string_view text);
std::basic_string<TCHAR> FromWide(std::u16string_view text);
// The build's text as UTF-16: the controls take their texts in W messages, whichever build
// sends them, so no control depends on a translation of its messages for A callers.
std::u16string Wide(LPCTSTR text);

// The caption of the framework's message boxes: the application's name, else the program's.
std::basic_string<TCHAR> AppCaption();
// The top-level window that holds hwnd (hwnd itself when it has no parent).
HWND TopLevel(HWND hwnd);
// The owner of a modal window `self` made without a parent: the window the user works in, the
// main window's last active pop-up (a dialog that the main window's dialog opened), else the
// main window; 0 when there is none or it is `self`.
HWND ModalOwner(const CWnd* self);

// Decimal numbers as data exchange reads them: blanks around, no other characters; a signed
// number may start with '+' or '-', an unsigned one with neither. False when the text is not
// such a number or out of range.
bool ParseInt(LPCTSTR text, int& value);
bool ParseUInt(LPCTSTR text, UINT& value);

// Thrown by CDataExchange::Fail through the program's DoDataExchange to UpdateData.
struct DataExchangeFailure {};

}  // namespace afxos
AFX_END_NAMESPACE
