// The Windows CE dialer's modem device: every question goes to the device plug-in first, and to
// the modem by AT command when the plug-in answers 321 or there is none.
#include "dialer/ce/ModemDevice.h"

#include <utility>

#include "afx/afxwin.h"
#include "dialer/core/RegSearch.h"
#include "dialer/core/RegValue.h"
#include "dialer/core/Resources.h"
#include "dialer/device/ModemDevice.h"

namespace ce {

namespace {

// Applies only when the constructor was given an empty function; the speed a source returns is
// used as it is.
constexpr DWORD kDefaultBaud = 19200;

// A string value below HKEY_LOCAL_MACHINE; false when it cannot be read.
bool ReadString(LPCTSTR path, LPCTSTR name, CString& out) {
    // On failure out keeps what the caller put in it, so ReadSettings can preset its defaults and
    // ignore the answer.
    CRegValue value;
    if (!value.OpenString(HKEY_LOCAL_MACHINE, path, name, nullptr, FALSE, FALSE)) return false;
    out = value.GetString().c_str();
    return true;
}

// Like ReadString, this leaves out untouched when the value cannot be opened.
void ReadDword(LPCTSTR path, LPCTSTR name, DWORD& out) {
    CRegValue value;
    if (value.OpenDword(HKEY_LOCAL_MACHINE, path, name, out, FALSE, FALSE)) out = value.GetDword();
}

std::string Ansi(const CString& text) {
    return ToAnsi(static_cast<LPCTSTR>(text));
}

// The name without a numbered copy's suffix: "AirCard 510 #2" reads the settings of
// "AirCard 510".
CString WithoutCopyNumber(LPCTSTR deviceName) {
    CString name = deviceName;
    // The first " #" counts, and everything from there on is dropped.
    const int mark = name.Find(_T(" #"));
    return mark >= 0 ? name.Left(mark) : name;
}

}  // namespace

CModemDevice::CModemDevice(BaudRateSource baudRate) : m_baudRate(std::move(baudRate)) {}

CModemDevice::~CModemDevice() {
    // The order matters: Close still calls the plug-in, the plug-in's object must be released
    // while its code is loaded, and only then may the library go.
    Close();
    if (m_hPlugin != 0) {
        auto release = reinterpret_cast<ReleaseDeviceInterfaceProc>(
            GetProcAddress(m_hPlugin, "ReleaseInterface"));
        if (m_pPlugin != nullptr && release != nullptr) release(m_pPlugin);
        m_pPlugin = nullptr;
        FreeLibrary(m_hPlugin);
    }
}

// ---- the answers

int CModemDevice::DeviceResult(int result) {
    // The plug-in's own failures (a card that timed out, that is not in, ...) have no text of the
    // dialer's: the resource library holds other messages under those numbers.
    return result >= 322 && result <= 329 ? 308 : result;
}

// ---- open and close

CString CModemDevice::DialerRoot() const {
    CString root = _T("SOFTWARE");
    for (UINT id : {IDS_COMPANY, IDS_PRODUCT, IDS_VERSION_NUMBER}) {
        TCHAR text[256] = {};
        // One missing or empty string voids the whole path, so that a shortened key is never
        // searched. LoadPlugin and OpenChannel take the empty result as "no registry settings".
        if (m_hResources == 0 || LoadString(m_hResources, id, text, 256) <= 0 || text[0] == 0)
            return CString();
        root += _T("\\");
        root += text;
    }
    return root;
}

// Every early return leaves m_pPlugin null, which the other methods read as "ask the modem itself"
// or answer with a fixed result. A plug-in once obtained stays until the destructor, across Close
// and a later Open.
void CModemDevice::LoadPlugin(LPCTSTR deviceName) {
    const CString root = DialerRoot();
    if (m_pPlugin != nullptr || root.IsEmpty()) return;
    CString key = root + _T("\\Devices\\") + deviceName, path;
    if (!ReadString(key, _T("DLL"), path) || path.IsEmpty()) return;
    // A library that loaded but gave no interface keeps its handle, so another attempt does not
    // load it a second time.
    if (m_hPlugin == 0) m_hPlugin = LoadLibrary(path);
    if (m_hPlugin == 0) return;
    auto get = reinterpret_cast<GetDeviceInterfaceProc>(GetProcAddress(m_hPlugin, "GetInterface"));
    if (get != nullptr) m_pPlugin = get();
}

// Must run before OpenChannel, which opens the port with these commands and waits m_settleTime.
// The defaults are set first and each registry value replaces only its own, so nothing read for an
// earlier device carries over.
void CModemDevice::ReadSettings(LPCTSTR deviceName) {
    const CString key = DialerRoot() + _T("\\Devices\\") + WithoutCopyNumber(deviceName);
    CString init = _T("[E0Q0&C1&D2V1]"), close;
    DWORD timing = 125;
    m_settleTime = 1000;
    ReadString(key, _T("init"), init);
    ReadString(key, _T("close"), close);
    ReadDword(key, _T("rTiming"), timing);
    ReadDword(key, _T("iDelay"), m_settleTime);
    m_channel.SetInitCommands(Ansi(init));
    m_channel.SetCloseCommands(Ansi(close));
    m_channel.SetResponseDelay(timing);
}

// Tries the plug-in first and goes on to the serial port only on kDeviceNotHandled; any other
// plug-in result, success or failure, is final. The port argument is written only once FindPort
// has succeeded, so a device opened by its plug-in leaves it unchanged.
int CModemDevice::Open(LPCTSTR deviceName, HINSTANCE resources, CString& port) {
    // An open device answers 0 whatever name is passed; Close must come first to switch to another
    // one.
    if (m_bOpen) return 0;
    // Zeroing the block first leaves the fields not set below, such as the flow control flags, at
    // 0.
    m_config = DCB{};
    m_config.DCBlength = sizeof(DCB);
    m_config.BaudRate = m_baudRate ? m_baudRate(deviceName) : kDefaultBaud;
    m_config.fParity = 1;
    m_config.fDtrControl = DTR_CONTROL_ENABLE;
    m_config.fRtsControl = RTS_CONTROL_ENABLE;
    m_config.ByteSize = 8;
    m_config.Parity = NOPARITY;
    m_config.StopBits = ONESTOPBIT;
    // Must be set before LoadPlugin, because DialerRoot loads the strings of the registry path
    // from this module.
    m_hResources = resources != 0 ? resources : AfxGetResourceHandle();

    LoadPlugin(deviceName);
    // Without a plug-in this overload returns kDeviceNotHandled too, so both cases continue with
    // the port search.
    const int plugin = Open(kDeviceNotHandled);
    if (plugin != kDeviceNotHandled) return plugin;

    TCHAR found[kPortChars] = {};
    if (!FindPort(deviceName, found)) return kDeviceNotHandled;
    port = found;
    ReadSettings(deviceName);
    return OpenChannel(found);
}

// Unlike the CString overload, this one always assigns port: it becomes empty when the plug-in
// opened the device or no port was found.
int CModemDevice::Open(LPCTSTR deviceName, HINSTANCE resources, tstring& port) {
    CString found;
    const int result = Open(deviceName, resources, found);
    port = static_cast<LPCTSTR>(found);
    return result;
}

int CModemDevice::OpenChannel(LPCTSTR port) {
    if (m_bOpen) return 0;
    if (m_hResources == 0) m_hResources = AfxGetResourceHandle();
    const CString root = DialerRoot();
    // Set before the firmware question below, since QueryText consults both the flag and the key.
    m_bOverride = m_hResources != 0 && !root.IsEmpty() ? 1 : 0;
    if (m_bOverride) m_overrideKey = root + _T("\\Devices\\Manufacturer");
    const int channel = m_channel.Open(port, &m_config);
    // The wait comes between opening the port and the first question to the device.
    m_channel.Settle(m_settleTime);
    CString firmware;
    // The firmware question serves as a probe. An error from the channel is overlooked when the
    // device answers, and a silent device is accepted when the channel opened without error; only
    // both failures together refuse it.
    const int identity = GetFirmwareVersion(firmware);
    if (identity != 0 && channel != 0) {
        // The port is not kept for a device that neither opened cleanly nor answered.
        m_channel.Close();
        // Channel errors 6 and 10 have results of their own, 303 and 304; every other one becomes
        // 300.
        return channel == 6 ? 303 : channel == 10 ? 304 : 300;
    }
    m_bOpen = 1;
    return 0;
}

// Closes both routes, whichever one opened the device, and ignores the plug-in's answer. The
// plug-in may therefore be closed without having been opened, as when the destructor runs after a
// failed Open.
int CModemDevice::Close() {
    if (m_pPlugin != nullptr) m_pPlugin->Close();
    m_channel.Close();
    m_bOpen = 0;
    return 1;
}

int CModemDevice::Open(int reserved) {
    if (m_pPlugin == nullptr) return kDeviceNotHandled;
    // A plug-in failure such as 325 becomes 308 here. As that is not kDeviceNotHandled, the caller
    // stops with it and does not try the serial port.
    const int result = DeviceResult(m_pPlugin->Open(reserved));
    if (result == 0) m_bOpen = 1;
    return result;
}

// ---- the port among the drivers

bool CModemDevice::ActiveName(LPCTSTR valueName, LPCTSTR text, DWORD mode, LPTSTR port) {
    // Writes port only on success; FindPort relies on this when it tests port[0] after several
    // attempts.
    CRegSearch search;
    search.AddValueCriterion(valueName, text, 1, mode);
    if (!search.Search(HKEY_LOCAL_MACHINE, _T("Drivers\\Active"), TRUE)) return false;
    CRegValue* name = nullptr;
    // Only the first match is looked at, and its Name must be a plain string value.
    if (!search.GetResults().front()->FindValue(_T("Name"), &name) || name->GetType() != REG_SZ)
        return false;
    const tstring value = name->GetString();
    // A name that does not fit is no port's: refused, never cut to another port's name.
    if (value.empty() || value.size() >= kPortChars) return false;
    // kPortChars counts the terminator, so the longest name that gets here has 63 characters and
    // is copied whole.
    lstrcpyn(port, value.c_str(), static_cast<int>(kPortChars));
    return true;
}

int CModemDevice::FindPort(LPCTSTR deviceName, LPTSTR port) {
    port[0] = 0;
    // Every identifier begins with the empty name: a device without a name has no port.
    if (deviceName == nullptr || deviceName[0] == 0) return 0;
    // The drivers Windows CE registered for the device: built-in ones first, then cards.
    CRegSearch search;
    search.AddValueCriterion(_T("FriendlyName"), deviceName, 1, REGMATCH_EXACT);
    search.Search(HKEY_LOCAL_MACHINE, _T("Drivers\\BuiltIn"), TRUE);
    search.Search(HKEY_LOCAL_MACHINE, _T("Drivers\\PCMCIA"), TRUE);
    static constexpr TCHAR kUnimodem[] = _T("\\Unimodem");
    const size_t unimodem = tstring_view(kUnimodem).size();
    // Each driver key is looked up as it stands, then without its ending: a key ending in
    // "\X\Unimodem" is tried first, then the same key ending in "\X". The first port found ends
    // the loop.
    for (const auto& match : search.GetResults()) {
        const tstring& path = match->GetPath();
        if (ActiveName(_T("Key"), path.c_str(), REGMATCH_EXACT, port)) break;
        // A modem driver below the card's own key is loaded under the card's key.
        if (path.size() > unimodem &&
            path.compare(path.size() - unimodem, unimodem, kUnimodem) == 0 &&
            ActiveName(_T("Key"), path.substr(0, path.size() - unimodem).c_str(), REGMATCH_EXACT,
                       port))
            break;
    }
    // Reached when no driver key led to a port: the name is then taken as the beginning of a
    // plug-and-play identifier.
    if (port[0] == 0) ActiveName(_T("PnpId"), deviceName, REGMATCH_PREFIX, port);
    return port[0] != 0 ? 1 : 0;
}

int CModemDevice::FindPort(LPCTSTR deviceName, tstring& port) {
    TCHAR found[kPortChars] = {};
    const int result = FindPort(deviceName, found);
    port = found;
    return result;
}

// ---- questions

int CModemDevice::Query(const char* command, std::string& text) {
    text.clear();
    const int result = m_channel.Query(command, text);
    return result == 0 ? 0 : result == 7 ? 308 : 306;
}

// The answer goes straight into cached, the member that keeps it. A failed modem query empties
// that member, so an old identity does not outlive the failure.
int CModemDevice::QueryText(int (CDeviceInterface::*ask)(CString&), const char* command,
                            const char* prefix, LPCTSTR field, CString& cached) {
    int result = kDeviceNotHandled;
    if (m_pPlugin != nullptr) result = DeviceResult((m_pPlugin->*ask)(cached));
    if (result == kDeviceNotHandled) {
        std::string answer;
        result = Query(command, answer);
        cached = FromAnsi(result == 0 ? ::CModemDevice::IdentityFromAnswer(answer, prefix)
                                      : std::string())
                     .c_str();
    }
    // The registry may rename an answer: if the manufacturer is "M" and the model reads "X1", the
    // value named "X1" in the key "M\Model" replaces it. This needs a current m_manufacturer; when
    // the manufacturer itself is asked, cached is that member, so the new answer forms both key
    // and value name.
    if (m_bOverride && !cached.IsEmpty()) {
        CString replaced;
        const CString key = m_overrideKey + _T("\\") + m_manufacturer + _T("\\") + field;
        if (ReadString(key, cached, replaced)) cached = replaced;
    }
    return result;
}

// All five questions are asked even after a failure, so every cached value is refreshed. The
// manufacturer comes first because its name is part of the override key for model and firmware.
int CModemDevice::QueryIdentity() {
    CString text;
    const int manufacturer = GetManufacturer(text);
    const int model = GetModel(text);
    const int firmware = GetFirmwareVersion(text);
    int service = GetServiceState(text, 0);
    // A service state is an answer, not a failure.
    if (service >= 315 && service <= 319) service = 0;
    const int capabilities = GetCapabilities(text);
    // The order of the list decides: with model 306 and firmware 308 the answer is 306.
    for (int result : {manufacturer, model, firmware, service, capabilities})
        if (result != 0) return result;
    return 0;
}

int CModemDevice::GetCapabilities(CString& text) {
    int result =
        m_pPlugin != nullptr ? DeviceResult(m_pPlugin->GetCapabilities(text)) : kDeviceNotHandled;
    if (result == kDeviceNotHandled) {
        std::string answer;
        result = Query("+GCAP", answer);
        text = FromAnsi(answer).c_str();
    }
    // A failed question leaves both flags as the last successful one set them.
    if (result == 0) {
        const std::string capabilities = Ansi(text);
        m_bData = capabilities.find("+CIS707") != std::string::npos ? 1 : 0;
        m_bFax = capabilities.find("+FCLASS") != std::string::npos ? 1 : 0;
    }
    return result;
}

int CModemDevice::GetDeviceId(CString& text) {
    return m_pPlugin != nullptr ? DeviceResult(m_pPlugin->GetDeviceId(text)) : 308;
}

int CModemDevice::GetFirmwareVersion(CString& text) {
    const int result = QueryText(&CDeviceInterface::GetFirmwareVersion, "+GMR",
                                 "+GMR:", _T("FirmwareVersion"), m_firmware);
    text = m_firmware;
    return result;
}

int CModemDevice::GetHardwareVersion(CString& text) {
    return m_pPlugin != nullptr ? DeviceResult(m_pPlugin->GetHardwareVersion(text)) : 308;
}

int CModemDevice::GetManufacturer(CString& text) {
    const int result = QueryText(&CDeviceInterface::GetManufacturer, "+GMI",
                                 "+GMI:", _T("Manufacturer"), m_manufacturer);
    text = m_manufacturer;
    return result;
}

int CModemDevice::GetModel(CString& text) {
    const int result =
        QueryText(&CDeviceInterface::GetModel, "+GMM", "+GMM:", _T("Model"), m_model);
    text = m_model;
    return result;
}

int CModemDevice::GetServiceState(CString& text, int reserved) {
    int result = m_pPlugin != nullptr ? DeviceResult(m_pPlugin->GetServiceState(text, reserved))
                                      : kDeviceNotHandled;
    if (result == kDeviceNotHandled) {
        std::string answer;
        result = Query("+CAD?", answer);
        text = FromAnsi(result == 0 ? ::CModemDevice::IdentityFromAnswer(answer, "+CAD:")
                                    : std::string())
                   .c_str();
    }
    // Failures leave m_serviceState alone. A successful answer returns the state number read from
    // the text, not 0, so callers must not treat every nonzero result as an error.
    if (result != 0) return result;
    m_serviceState = ::CModemDevice::ServiceFromAnswer(Ansi(text));
    return m_serviceState;
}

int CModemDevice::GetPhoneNumber(CString& text) {
    return m_pPlugin != nullptr ? m_pPlugin->GetPhoneNumber(text) : 0;
}

int CModemDevice::GetPowerStatus(int* level) {
    if (m_pPlugin != nullptr) {
        const int result = DeviceResult(m_pPlugin->GetPowerStatus(level));
        if (result != kDeviceNotHandled) return result;
    }
    std::string answer;
    const int result = Query("+CBC?", answer);
    return result != 0 ? result : ::CModemDevice::PowerFromAnswer(answer, level);
}

int CModemDevice::GetSignalQuality(int* value) {
    int signal = 0;
    int result = m_pPlugin != nullptr ? DeviceResult(m_pPlugin->GetSignalQuality(&signal))
                                      : kDeviceNotHandled;
    if (result == kDeviceNotHandled) {
        // Drops whatever the plug-in may have stored before it declined the question.
        signal = 0;
        std::string answer;
        result = Query("+CSQ?", answer);
        // The number before the comma; none leaves 0.
        if (result == 0) ::CModemDevice::SignalFromAnswer(answer, &signal);
    }
    if (value != nullptr) *value = signal;
    // A successful reading of 12 or less is reported as 320, while 13 gives 0; a failure passes
    // through unchanged. The reading itself has already been handed over in each case.
    return result == 0 && signal <= 12 ? 320 : result;
}

int CModemDevice::GetState() {
    return m_pPlugin != nullptr ? m_pPlugin->GetState() : 5;
}

int CModemDevice::IsLockSupported() {
    return m_pPlugin != nullptr ? m_pPlugin->IsLockSupported() : 0;
}

int CModemDevice::IsLocked() {
    return m_pPlugin != nullptr ? m_pPlugin->IsLocked() : 0;
}

int CModemDevice::Reset() {
    return m_pPlugin != nullptr ? m_pPlugin->Reset() : 0;
}

int CModemDevice::ConfigureDataMode() {
    if (m_pPlugin != nullptr) return m_pPlugin->ConfigureDataMode();
    std::string answer;
    // Here 1 means success, the reverse of Query's own 0.
    return Query("+CRM=0;+CFC=0", answer) == 0 ? 1 : 0;
}

int CModemDevice::SetPhoneNumber(const CString& number) {
    return m_pPlugin != nullptr ? m_pPlugin->SetPhoneNumber(number) : 0;
}

int CModemDevice::ChangeLockCode(LPCTSTR oldCode, LPCTSTR newCode) {
    const int result = m_pPlugin != nullptr ? m_pPlugin->ChangeLockCode(oldCode, newCode) : 0;
    // Only a result of 1 replaces the kept code; a null new code is kept as empty.
    if (result == 1) m_lockCode = newCode != nullptr ? newCode : _T("");
    return result;
}

// The kept code is the last one the device accepted: a code it refuses leaves it as it was, so
// that the device can still be locked again when the dialer ends.
int CModemDevice::Unlock(const CString& code) {
    // Without a plug-in the code counts as accepted and is kept.
    const int result = m_pPlugin != nullptr ? m_pPlugin->Unlock(code) : 1;
    if (result == 1) m_lockCode = static_cast<LPCTSTR>(code);
    return result;
}

int CModemDevice::SetLockEnabled(int enable, const CString& code) {
    // Without a plug-in, switching the lock off succeeds and switching it on fails.
    int result = enable == 0 ? 1 : 0;
    if (m_pPlugin != nullptr) result = m_pPlugin->SetLockEnabled(enable, code);
    if (result == 1) m_lockCode = static_cast<LPCTSTR>(code);
    return result;
}

int CModemDevice::SupportsData() {
    CString text;
    // The result is ignored: if the question fails, the flag from the last successful one is
    // returned, or 0 if there was none.
    GetCapabilities(text);
    return m_bData;
}

int CModemDevice::SupportsFax() {
    CString text;
    GetCapabilities(text);
    return m_bFax;
}

}  // namespace ce
