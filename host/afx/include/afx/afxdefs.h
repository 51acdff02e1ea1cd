// What every header of the class framework shares: the text type of the build and the
// namespace that keeps the two builds apart.
//
// The framework is one source built twice: libafx.so with 8-bit text (TCHAR is char, the A
// functions of the host) and libafxu.so with UTF-16 text (UNICODE defined, TCHAR is char16_t,
// the W functions). Each build puts its classes into an inline namespace of its own, so code
// names them plainly (CString, CWnd) while the two libraries never share a symbol: a process
// that loads one library of each kind gets two distinct frameworks, not one that calls into the
// other.
#pragma once

#include "host/tchar.h"
#include "host/win32.h"

#ifdef UNICODE
#define AFX_BEGIN_NAMESPACE inline namespace afx_w {
#else
#define AFX_BEGIN_NAMESPACE inline namespace afx_a {
#endif
#define AFX_END_NAMESPACE }

// An iteration position of the collections: opaque to their users.
struct __POSITION {};
typedef __POSITION* POSITION;
