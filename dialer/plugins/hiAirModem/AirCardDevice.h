// CAirCardDevice: the Windows CE dialer's device plug-in object for the AirCard 510 PC-card
// modem. It answers every device question through the card's own library, SwiCDMA, which it
// links at load time: the dialer never falls back to AT commands for this card.
#pragma once

#include <atomic>

#include "SwiCDMA.h"
#include "dialer/CeInterfaces.h"

// The plug-in's own result numbers: SwiCDMA's results 1 to 6 as 322 to 327, any other as 329.
enum AirCardResult {
    kAirCardGeneral = 322,
    kAirCardAlreadyOpen = 323,
    kAirCardTimeout = 324,
    kAirCardNoCard = 325,
    kAirCardNotOpen = 326,
    kAirCardArgument = 327,
    kAirCardOther = 329,
};

class CAirCardDevice : public ce::CDeviceInterface {
public:
    CAirCardDevice() = default;
    // Ends an open connection first.
    ~CAirCardDevice() override;

    int Close() override;
    int GetCapabilities(CString& text) override;
    int GetDeviceId(CString& text) override;
    int GetFirmwareVersion(CString& text) override;
    int GetHardwareVersion(CString& text) override;
    int GetManufacturer(CString& text) override;
    int GetModel(CString& text) override;
    int GetServiceState(CString& text, int reserved) override;
    int GetPhoneNumber(CString& text) override;
    int GetPowerStatus(int* level) override;
    int GetSignalQuality(int* value) override;
    int GetState() override;
    int IsLockSupported() override;
    int IsLocked() override;
    int Reset() override;
    int ConfigureDataMode() override;
    int SetPhoneNumber(const CString& number) override;
    int ChangeLockCode(LPCTSTR oldCode, LPCTSTR newCode) override;
    int Unlock(const CString& code) override;
    int SetLockEnabled(int enable, const CString& code) override;
    // Opens the SwiCDMA connection unless it is open, and gives the card 5.5 s to settle.
    // Answers the last error number.
    int Open(int reserved) override;

    // The card's signal in dBm on the 0 to 31 scale of "+CSQ".
    static int ScaleRssi(int dbm);

private:
    using TextCall = DWORD (*)(LPWSTR, DWORD, DWORD);

    // Replaces the last error number with the one of a SwiCDMA result, and answers it.
    int MapResult(DWORD result);
    // One of the text calls into text (empty on failure); answers the last error number.
    int ReadText(TextCall call, CString& text);
    // SwiCDMA's notification function: it reaches the object that holds the connection.
    static void OnNotify(DWORD type, void* value, DWORD error);
    // Stops being the object that receives notifications, if it is.
    void LeaveCurrent();

    CString m_phoneNumber;
    // Written by notifications from SwiCDMA's thread (m_lastError, and the base's state word)
    // while the dialer's thread reads them.
    std::atomic<LONG> m_bOpen{0};
    std::atomic<LONG> m_lastError{0};
};
