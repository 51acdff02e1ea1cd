/*
 * Answers the dialer's device questions with calls to SwiCDMA and turns that library's results
 * into the dialer's numbers. Questions put to the card call Open first, which does nothing when
 * the connection is already open; Reset and SetPhoneNumber do not, and work on whatever connection
 * exists. MapResult keeps the number of the last mapped result in m_lastError. Meanwhile OnNotify,
 * called by the library on its own thread, finds the object through g_current and updates the
 * state word that GetState answers.
 */
#include "AirCardDevice.h"

#include <algorithm>

namespace {

// The object whose connection receives SwiCDMA's notifications. Only an object that holds the
// connection is set here, and it ends the connection before it clears the pointer: SwiApiClose
// returns only when no notification runs, so none can reach an object after its Close.
std::atomic<CAirCardDevice*> g_current{nullptr};

// External power: the card has no battery of its own.
constexpr int kExternalPower = 311;

// The card's state word: after opening, and as its notifications report it.
constexpr LONG kStateReady = 1;
constexpr LONG kStateActive = 2;
constexpr LONG kStateDormant = 4;
constexpr LONG kStateOther = 5;

// A decimal code text as the card's lock calls take it.
int CodeNumber(LPCTSTR code) {
    // Leading zeros vanish and reading stops at the first character that is no digit: "0042"
    // becomes 42, and a null, empty or non-numeric text becomes 0.
    return code != nullptr ? _wtoi(code) : 0;
}

}  // namespace

CAirCardDevice::~CAirCardDevice() {
    // The connection must end while the object is still whole, because a notification may be using
    // it until SwiApiClose returns.
    Close();
}

int CAirCardDevice::MapResult(DWORD result) {
    // Result 3 becomes 321 + 3 = 324, kAirCardTimeout; one above SWI_ERR_ARGUMENT becomes 329.
    // Success stores 0 and so wipes an earlier error.
    int error = result == SWI_OK             ? 0
                : result <= SWI_ERR_ARGUMENT ? 321 + static_cast<int>(result)
                                             : kAirCardOther;
    m_lastError = error;
    return error;
}

void CAirCardDevice::LeaveCurrent() {
    // compare_exchange_strong needs a variable that it can overwrite, hence the copy of this. When
    // another object is current, g_current stays as it is.
    CAirCardDevice* self = this;
    g_current.compare_exchange_strong(self, nullptr);
}

int CAirCardDevice::Open(int) {
    m_lastError = 0;
    if (m_bOpen) return 0;
    DWORD result = SwiApiOpen(u"AirCard510");
    if (result == SWI_OK) {
        // Set before the registration, so that a notification arriving at once already finds its
        // object.
        g_current = this;
        result = SwiRegisterCallback(&CAirCardDevice::OnNotify);
        if (result == SWI_OK) {
            m_bOpen = 1;
            Sleep(5500);
            m_state = kStateReady;
        } else {
            // Left open, the card would refuse every later SwiApiOpen of this process.
            SwiApiClose();
            LeaveCurrent();
        }
    }
    return MapResult(result);
}

int CAirCardDevice::Close() {
    if (m_bOpen) {
        SwiApiClose();
        m_bOpen = 0;
    }
    LeaveCurrent();
    return 1;
}

void CAirCardDevice::OnNotify(DWORD type, void* value, DWORD error) {
    CAirCardDevice* device = g_current;
    if (device == nullptr) return;
    if (error != 0) {
        device->MapResult(error);
        return;
    }
    if (type != SWI_NOTIFY_STATE || value == nullptr) return;
    switch (*static_cast<const DWORD*>(value)) {
        case 1:
            device->m_state = kStateActive;
            break;
        case 2:
            device->m_state = kStateReady;
            break;
        case 3:
            if (device->m_bOpen) device->m_state = kStateDormant;
            break;
        default:
            device->m_state = kStateOther;
            break;
    }
}

int CAirCardDevice::ReadText(TextCall call, CString& text) {
    WCHAR buffer[128] = {};
    DWORD result = call(buffer, 128, 1000);
    // The card may fill the buffer without a terminating zero.
    if (result == SWI_OK)
        text = CString(buffer, static_cast<int>(std::find(buffer, buffer + 128, u'\0') - buffer));
    else
        text.Empty();
    return MapResult(result);
}

int CAirCardDevice::GetCapabilities(CString& text) {
    text = _T("+CIS707 +FCLASS");
    return 0;
}

int CAirCardDevice::GetDeviceId(CString& text) {
    // Open's answer is dropped: the number reported is that of the call that follows, which
    // replaces Open's in m_lastError.
    Open(ce::kDeviceNotHandled);
    return ReadText(&SwiGetDeviceID, text);
}

int CAirCardDevice::GetFirmwareVersion(CString& text) {
    Open(ce::kDeviceNotHandled);
    return ReadText(&SwiGetFirmwareVersion, text);
}

int CAirCardDevice::GetHardwareVersion(CString& text) {
    Open(ce::kDeviceNotHandled);
    return ReadText(&SwiGetHardwareVersion, text);
}

int CAirCardDevice::GetManufacturer(CString& text) {
    text = _T("Sierra Wireless, Inc.");
    return 0;
}

int CAirCardDevice::GetModel(CString& text) {
    text = _T("AirCard 510");
    return 0;
}

int CAirCardDevice::GetServiceState(CString& text, int) {
    Open(ce::kDeviceNotHandled);
    int status = 0;
    DWORD result = SwiGetServiceStatus(&status, 1000);
    text = result == SWI_OK && status == 1 ? _T("1") : _T("0");
    return MapResult(result);
}

int CAirCardDevice::GetPhoneNumber(CString& text) {
    Open(ce::kDeviceNotHandled);
    // ReadText answers 0 for success but this operation answers 1, so the sense is turned round
    // here.
    if (ReadText(&SwiGetPhoneNumber, m_phoneNumber) != 0) {
        text.Empty();
        return 0;
    }
    text = m_phoneNumber;
    return 1;
}

int CAirCardDevice::GetPowerStatus(int*) {
    return kExternalPower;
}

int CAirCardDevice::ScaleRssi(int dbm) {
    dbm = std::clamp(dbm, -109, -60);
    // The clamp keeps the product within the scale: -109 gives 0.62, cut to 0; -85 gives 15.5, cut
    // to 15; -60 gives 31.
    return static_cast<int>((dbm + 110) * 2 * 0.31);
}

int CAirCardDevice::GetSignalQuality(int* value) {
    Open(ce::kDeviceNotHandled);
    int dbm = 0;
    DWORD result = SwiGetRssi(&dbm, 1000);
    if (value != nullptr) *value = result == SWI_OK ? ScaleRssi(dbm) : 0;
    return MapResult(result);
}

int CAirCardDevice::GetState() {
    Open(ce::kDeviceNotHandled);
    return m_state;
}

int CAirCardDevice::IsLockSupported() {
    return 1;
}

int CAirCardDevice::IsLocked() {
    Open(ce::kDeviceNotHandled);
    int status = 0;
    DWORD result = SWI_OK;
    // Only a failed call is repeated; the first that succeeds decides. After four failures the
    // answer is 0 and the last result goes to m_lastError.
    for (int attempt = 0; attempt < 4; ++attempt)
        if ((result = SwiGetLockStatus(&status, 1000)) == SWI_OK) return status == 1 ? 1 : 0;
    MapResult(result);
    return 0;
}

int CAirCardDevice::Reset() {
    DWORD result = SwiResetFW();
    if (result == SWI_OK) return 1;
    MapResult(result);
    return 0;
}

int CAirCardDevice::ConfigureDataMode() {
    return 1;
}

int CAirCardDevice::SetPhoneNumber(const CString& number) {
    DWORD result = SwiSetPhoneNumber(number, 58);
    if (result == SWI_OK) return 1;
    MapResult(result);
    return 0;
}

int CAirCardDevice::ChangeLockCode(LPCTSTR oldCode, LPCTSTR newCode) {
    Open(ce::kDeviceNotHandled);
    BOOL ok = FALSE;
    // The second try, with a longer timeout, follows only when the call itself failed. A call that
    // succeeds without setting ok to 1 ends the loop, so a refused code is not sent again.
    for (DWORD timeout : {1000, 2000})
        if (SwiChangeLockCode(CodeNumber(oldCode), CodeNumber(newCode), &ok, timeout) == SWI_OK)
            return ok == 1 ? 1 : 0;
    return 0;
}

int CAirCardDevice::Unlock(const CString& code) {
    Open(ce::kDeviceNotHandled);
    BOOL ok = FALSE;
    DWORD result = SWI_OK;
    for (DWORD timeout : {1000, 2000, 2000})
        if ((result = SwiUnlockModem(CodeNumber(code), &ok, timeout)) == SWI_OK)
            return ok == 1 ? 1 : 0;
    MapResult(result);
    return 0;
}

int CAirCardDevice::SetLockEnabled(int enable, const CString& code) {
    Open(ce::kDeviceNotHandled);
    BOOL ok = FALSE;
    DWORD result = SWI_OK;
    for (DWORD timeout : {1000, 2000, 2000}) {
        // Only exactly 1 turns the lock on; any other value turns it off.
        result = enable == 1 ? SwiLockEnable(CodeNumber(code), 1, &ok, timeout)
                             : SwiDisableLock(CodeNumber(code), &ok, timeout);
        if (result == SWI_OK) return ok == 1 ? 1 : 0;
    }
    MapResult(result);
    return 0;
}
