// CInstanceMutex: the named mutex that keeps a second copy of a program from starting. The
// dialer, the Windows CE dialer and the Modem Setup Wizard each hold one by their own name.
#pragma once

#include <string>

#include "dialer/core/Text.h"

// The name that the Windows CE dialer and the Modem Setup Wizard share, so that only one of the
// two runs at a time.
inline constexpr TCHAR kCeInstanceMutexName[] = _T("Mutex4TOLVceDialer#3_010101!");

class CInstanceMutex {
public:
    CInstanceMutex();
    ~CInstanceMutex();
    CInstanceMutex(const CInstanceMutex&) = delete;
    CInstanceMutex& operator=(const CInstanceMutex&) = delete;

    // 1 when this process now holds the mutex (it created it), 0 when another process has it.
    BOOL Create(LPCTSTR name);
    // The release result; with no handle held, 1.
    BOOL Release();
    BOOL IsHeld() const { return m_hMutex != 0; }

private:
    tstring m_name;
    HANDLE m_hMutex = 0;
    // The 32-bit record is 12 bytes; here it holds a 64-bit pointer and is larger.
    SECURITY_ATTRIBUTES m_security;
};
