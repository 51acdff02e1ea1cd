/*
 * Connects to the modem card through the Swi calls and turns its identity, lock and reset
 * functions into TRUE-or-FALSE methods. Open publishes the object in s_current, through which the
 * static OnNotify turns the card's notifications into m_state; Close stops them and withdraws it.
 * Only one object can receive notifications at a time. The serial number is read during Open and
 * kept, while the other texts are asked of the card at each call.
 */
#include "ModemAccess.h"

#include <climits>

#include "SwiCDMA.h"
#include "WizardRes.h"

std::atomic<CModemAccess*> CModemAccess::s_current{nullptr};

namespace {

constexpr DWORD kTextChars = 128;
constexpr DWORD kTimeout = 1000;
// The card's time to settle after it was opened, before it answers for its serial number.
constexpr DWORD kSettleMs = 4000;
constexpr DWORD kSetNumberTimeout = 58;
constexpr int kLockStatusTries = 4;
constexpr int kUnlockTries = 3;

using TextCall = DWORD (*)(LPWSTR, DWORD, DWORD);

// A text call into a buffer of 128 characters; the text ends at its terminating zero, or at
// the buffer's end when the card sent none. Empty when the call failed.
DWORD ReadText(TextCall call, CString& text) {
    WCHAR buffer[kTextChars] = {};
    DWORD result = call(buffer, kTextChars, kTimeout);
    int length = 0;
    while (length < static_cast<int>(kTextChars) && buffer[length] != 0) ++length;
    text = result == SWI_OK ? CString(buffer, length) : CString();
    return result;
}

CString LoadText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

}  // namespace

CModemAccess::CModemAccess() = default;

CModemAccess::~CModemAccess() {
    Close();
    // Close does nothing on an object that isn't open, but a failed SwiApiOpen leaves s_current
    // pointing here; this clears it.
    Release();
}

// Blocks for at least the settle time once connected. FALSE means that there is no serial number,
// not that there is no connection: if only that read failed, m_open stays TRUE and Close is still
// needed.
BOOL CModemAccess::Open() {
    if (m_open) return TRUE;
    CWaitCursor wait;
    // Set before the callback is registered, so that the first notification already finds its
    // object.
    s_current = this;
    DWORD result = SwiApiOpen(u"AirCard510");
    if (result == SWI_OK) {
        result = SwiRegisterCallback(&CModemAccess::OnNotify);
        if (result == SWI_OK) result = SwiNotify(SWI_NOTIFY_STATE);
        // Half open is not open: the next Open starts again from SwiApiOpen, and no
        // notification outlives the connection.
        if (result != SWI_OK) {
            SwiApiClose();
            Release();
        }
    }
    BOOL ok = FALSE;
    if (result == SWI_OK) {
        m_open = TRUE;
        Sleep(kSettleMs);
        result = ReadText(SwiGetDeviceID, m_serialNumber);
        m_state = kReady;
        if (result == SWI_OK) {
            m_haveSerialNumber = TRUE;
            ok = TRUE;
        }
    }
    if (!ok) {
        m_haveSerialNumber = FALSE;
        m_serialNumber = LoadText(IDS_NO_ESN);
    }
    return ok;
}

void CModemAccess::Close() {
    if (!m_open) return;
    SwiStopNotifying(SWI_NOTIFY_STATE);
    SwiApiClose();
    m_open = FALSE;
    Release();
}

void CModemAccess::Release() {
    CModemAccess* self = this;
    // Clears the pointer only if it still names this object, so one that opened later keeps its
    // notifications. The local copy is needed because a failed exchange writes the current value
    // into it.
    s_current.compare_exchange_strong(self, nullptr);
}

void CModemAccess::OnNotify(DWORD type, void* value, DWORD error) {
    CModemAccess* current = s_current.load();
    // The type is tested before `value` is read as a DWORD below.
    if (current == nullptr || error != 0 || type != SWI_NOTIFY_STATE || value == nullptr) return;
    switch (*static_cast<const DWORD*>(value)) {
        case 1:
            current->m_state = 2;
            break;
        case 2:
            current->m_state = kReady;
            break;
        case 3:
            if (current->m_open) current->m_state = 4;
            break;
        default:
            current->m_state = 5;
            break;
    }
}

// The text is filled in on FALSE too: after a failed Open it is the IDS_NO_ESN text.
BOOL CModemAccess::GetSerialNumber(CString& text) const {
    text = m_serialNumber;
    return m_haveSerialNumber;
}

BOOL CModemAccess::GetPhoneNumber(CString& text) {
    if (ReadText(SwiGetPhoneNumber, m_number) != SWI_OK) {
        text.Empty();
        return FALSE;
    }
    text = m_number;
    return TRUE;
}

BOOL CModemAccess::GetFirmwareVersion(CString& text) {
    ReadText(SwiGetFirmwareVersion, text);
    // An empty text counts as failure even if the call succeeded, whereas GetPhoneNumber returns
    // TRUE for an empty number.
    return !text.IsEmpty();
}

BOOL CModemAccess::GetHardwareVersion(CString& text) {
    ReadText(SwiGetHardwareVersion, text);
    return !text.IsEmpty();
}

BOOL CModemAccess::IsLocked() {
    for (int attempt = 0; attempt < kLockStatusTries; ++attempt) {
        int status = 0;
        if (SwiGetLockStatus(&status, kTimeout) == SWI_OK) return status == 1;
    }
    // The card gave no status in four tries, so FALSE does not prove that the modem is unlocked.
    return FALSE;
}

// Reads leading digits and ignores the rest: " -12ab" gives -12, and null or no digits give 0.
// Leading zeros are lost.
int CModemAccess::LockCodeOf(LPCTSTR text) {
    if (text == nullptr) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long code = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Further digits are dropped once the value is past the int range, so `code` cannot
        // overflow: "99999999999" stops at 9999999999 and is then cut to INT_MAX.
        if (code <= static_cast<long long>(INT_MAX) + 1) code = code * 10 + (*text - '0');
    }
    if (negative) code = -code;
    if (code > INT_MAX) return INT_MAX;
    if (code < INT_MIN) return INT_MIN;
    return static_cast<int>(code);
}

BOOL CModemAccess::Unlock(LPCTSTR code) {
    const int value = LockCodeOf(code);
    for (int attempt = 0; attempt < kUnlockTries; ++attempt) {
        BOOL ok = FALSE;
        // Only a failed call is repeated, with a longer time-out. Once the card has answered, its
        // verdict stands, so a wrong code is not offered again.
        if (SwiUnlockModem(value, &ok, attempt == 0 ? 1000 : 2000) == SWI_OK) return ok == 1;
    }
    return FALSE;
}

BOOL CModemAccess::SetPhoneNumber(LPCTSTR number) {
    return SwiSetPhoneNumber(number, kSetNumberTimeout) == SWI_OK;
}

BOOL CModemAccess::Reset() {
    return SwiResetFW() == SWI_OK;
}
