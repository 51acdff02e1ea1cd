// The Windows CE dialer's CModemDevice: one wireless modem, asked through its device plug-in
// first and by AT commands over its serial port when the plug-in does not handle a question.
// Its port is found among the drivers Windows CE lists under "Drivers".
#pragma once

#include <functional>
#include <string>

#include "afx/afxstr.h"
#include "dialer/CeInterfaces.h"
#include "dialer/core/Text.h"
#include "dialer/device/AtChannel.h"

namespace ce {

class CModemDevice : public CDeviceInterface {
public:
    // The port speed of a device by its name: the connection manager's GetDeviceBaudRate. None
    // opens every port at 19200.
    using BaudRateSource = std::function<DWORD(LPCTSTR deviceName)>;
    explicit CModemDevice(BaudRateSource baudRate);
    ~CModemDevice() override;

    // 0 when the device is open (through its plug-in or its port); 321 when no port was found;
    // 300, 303 or 304 when the port did not open; else the plug-in's own failure. port receives
    // the port found.
    int Open(LPCTSTR deviceName, HINSTANCE resources, CString& port);
    int Open(LPCTSTR deviceName, HINSTANCE resources, tstring& port);
    int IsOpen() const { return m_bOpen; }
    int SupportsData();
    int SupportsFax();
    // The code last accepted by Unlock, SetLockEnabled or ChangeLockCode; empty when none was.
    const tstring& GetLockCode() const { return m_lockCode; }
    // Whether the user wants the lock on: the connection manager locks again at exit only a
    // device that wants it. Wanted until the user switches the lock off.
    bool IsLockWanted() const { return m_bLockWanted; }
    void SetLockWanted(bool wanted) { m_bLockWanted = wanted; }
    // Asks the device afresh for manufacturer, model, firmware, service and capabilities (after
    // an unlock): 0, or the first failure among them.
    int QueryIdentity();
    // 1 when the port of the device so named was found; port (kPortChars with the terminator)
    // then holds it, such as "COM5:". The name is the device's, or its plug-and-play identifier.
    int FindPort(LPCTSTR deviceName, LPTSTR port);
    int FindPort(LPCTSTR deviceName, tstring& port);

    // CDeviceInterface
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
    int Open(int reserved) override;

    static constexpr size_t kPortChars = 64;

    // A result of the plug-in as the dialer shows it: its own numbers past 321 read "no data".
    static int DeviceResult(int result);

private:
    // "SOFTWARE\<4>\<5>\<1>" of the resource library, empty when one string is missing.
    CString DialerRoot() const;
    void LoadPlugin(LPCTSTR deviceName);
    void ReadSettings(LPCTSTR deviceName);
    int OpenChannel(LPCTSTR port);
    // An AT query into text: 0, 308 (no reply) or 306.
    int Query(const char* command, std::string& text);
    // Manufacturer, model or firmware: the plug-in's answer or the modem's, then its override.
    int QueryText(int (CDeviceInterface::*ask)(CString&), const char* command, const char* prefix,
                  LPCTSTR field, CString& cached);
    // The first key of "Drivers\Active" whose value matches, and its Name into port.
    bool ActiveName(LPCTSTR valueName, LPCTSTR text, DWORD mode, LPTSTR port);

    CAtChannel m_channel;
    BaudRateSource m_baudRate;
    HINSTANCE m_hResources = 0;
    int m_bOverride = 0;
    int m_bOpen = 0;
    CString m_manufacturer;
    CString m_model;
    CString m_firmware;
    int m_serviceState = 315;
    CString m_overrideKey;
    tstring m_lockCode;
    bool m_bLockWanted = true;
    int m_bData = 0;
    int m_bFax = 0;
    DWORD m_settleTime = 1000;
    DCB m_config{};
    HMODULE m_hPlugin = 0;
    CDeviceInterface* m_pPlugin = nullptr;
};

}  // namespace ce
