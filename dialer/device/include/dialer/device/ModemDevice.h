// CModemDevice: one modem of the dial-up system, asked for its identity, battery, signal and
// service by AT commands, or through its device plug-in.
#pragma once

#include <string>

#include "dialer/DeviceInterface.h"
#include "dialer/device/AtChannel.h"

// Result numbers of the device; they double as string ids of the dialer's resource library.
enum ModemResult {
    kModemInitFailed = 300,
    kModemNoPort = 301,
    kModemPortOpenFailed = 303,
    kModemTransmitFailure = 304,
    kModemIoFailure = 306,
    kModemNoData = 308,
    kBatteryOk = 309,
    kBatteryLow = 310,
    kExternalPower = 311,
    kBatteryUnknown = 312,
    kPowerFault = 313,
    kNoService = 315,
    kCdmaService = 316,
    kTdmaService = 317,
    kAnalogService = 318,
    kIncorrectService = 319,
    kSignalLow = 320,
    kPluginMissing = 321,
};

class CModemDevice : public CDeviceInterface {
public:
    // dialerRoot: the dialer's registry root below HKEY_LOCAL_MACHINE, which holds "Devices"
    // and "Manufacturer".
    explicit CModemDevice(tstring dialerRoot);
    ~CModemDevice() override;
    CModemDevice(const CModemDevice&) = delete;
    CModemDevice& operator=(const CModemDevice&) = delete;

    // 0, or a result number; port receives the port found.
    int Open(const tstring& deviceName, HINSTANCE resources, tstring& port);
    bool IsOpen() const { return m_bOpen; }
    // 1 when the port of the modem so named was found.
    int FindPort(const tstring& deviceName, tstring& port);
    int QueryIdentity();
    int GetManufacturer(tstring& text) const;
    int GetModel(tstring& text) const;
    int GetServiceState();
    // The number of the last "+CAD?" answer, as the modem gave it; -1 when it gave none.
    int GetServiceNumber() const { return m_serviceNumber; }
    int GetPowerStatus(int* level);
    int GetSignalQuality(int* value);
    int SupportsData();
    int SupportsFax();
    int ConfigureDataMode();
    const tstring& GetLockCode() const { return m_lockCode; }
    // Whether the user wants the lock on: the connection manager locks at exit only a device
    // that wants it. Wanted until the user switches the lock off.
    bool IsLockWanted() const { return m_bLockWanted; }
    void SetLockWanted(bool wanted) { m_bLockWanted = wanted; }

    // CDeviceInterface
    int Close() override;
    int Reserved2(void*) override { return 0; }
    int GetFirmwareVersion(tstring& text) override;
    int Reserved4(void*) override { return 0; }
    int Reserved5(void*) override { return 0; }
    int Reserved6() override { return 5; }
    int IsLockSupported() override;
    int IsLocked() override;
    int Reserved9() override { return 0; }
    int Reserved10(void*) override { return 0; }
    int Reserved11(void*) override { return 0; }
    int ChangeLockCode(const tstring& oldCode, const tstring& newCode) override;
    int Unlock(const tstring& code) override;
    int SetLockEnabled(int enable, const tstring& code) override;
    int Open() override;

    // Readers of the modem's answer lines, as the channel's Query cleaned them (8-bit text).
    // An identity text: every occurrence of the command's prefix ("+GMI:") removed, trimmed;
    // empty when the modem gave a final result ("OK", "ERROR") where a text should be.
    static std::string IdentityFromAnswer(const std::string& answer, const char* prefix);
    // The service state of a "+CAD:" answer: 315 to 319; number receives the answer's number
    // (-1 when it holds none).
    static int ServiceFromAnswer(const std::string& answer, int* number = nullptr);
    // Sets the flags for the capabilities a "+GCAP" answer names; never clears them.
    static void CapabilitiesFromAnswer(const std::string& answer, int& data, int& fax);
    // The battery result of a "+CBC:" answer, 309 to 313; level is set for status 0 only.
    static int PowerFromAnswer(const std::string& answer, int* level);
    // 0 or 320 for a "+CSQ:" answer; value is set when the answer holds a number.
    static int SignalFromAnswer(const std::string& answer, int* value);

private:
    tstring DeviceKey(const tstring& deviceName) const;
    void LoadPlugin(const tstring& deviceKey);
    void ReadSettings(const tstring& deviceKey);
    // One identity text ("+GMI", ...): 0 or 306.
    int QueryText(const char* command, const char* prefix, LPCTSTR field, tstring& text);
    int QueryService();
    int QueryCapabilities();

    CAtChannel m_channel;
    HINSTANCE m_resources = 0;
    bool m_bOverride = false;
    bool m_bOpen = false;
    tstring m_manufacturer;
    tstring m_model;
    int m_serviceState = kNoService;
    int m_serviceNumber = -1;
    tstring m_firmware;
    tstring m_overrideKey;
    tstring m_lockCode;
    bool m_bLockWanted = true;
    bool m_bWindowsNT = true;
    int m_dataCapable = 0;
    int m_faxCapable = 0;
    DWORD m_settleDelay = 1000;
    HMODULE m_plugin = 0;
    CDeviceInterface* m_pInterface = nullptr;
    tstring m_dialerRoot;
};
