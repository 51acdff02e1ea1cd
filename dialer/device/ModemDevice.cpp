// CModemDevice: finds the modem's port, opens an AT channel on it and reads the modem's
// identity, service, battery and signal; forwards device-specific work to its plug-in.
#include "dialer/device/ModemDevice.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dialer/core/RegSearch.h"

namespace {

// Stripped at both ends only, so the same characters inside a text stay. A leading plus sign goes
// too, before any number is read.
constexpr char kTrimmed[] = "\t +:\"";

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(kTrimmed);
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(kTrimmed);
    return text.substr(first, last - first + 1);
}

// Each search starts again at the front, so a prefix formed by joining the pieces around an erased
// one goes as well. The prefix must not be empty: it would be found at 0 for ever.
std::string RemoveAll(std::string text, const std::string& prefix) {
    for (size_t at; (at = text.find(prefix)) != std::string::npos;) text.erase(at, prefix.size());
    return text;
}

// A value below HKEY_LOCAL_MACHINE, through the registry classes: false when it cannot be read
// (the text or number then stays as it was).
bool ReadString(const tstring& path, const tstring& name, tstring& out) {
    CRegValue value;
    if (!value.OpenString(HKEY_LOCAL_MACHINE, path.c_str(), name.c_str(), nullptr, FALSE, FALSE))
        return false;
    out = value.GetString();
    return true;
}

// Unlike ReadString this reports no failure: out is handed to OpenDword and then overwritten by
// GetDword whatever the result, so callers put their default in it first.
void ReadDword(const tstring& path, LPCTSTR name, DWORD& out) {
    CRegValue value;
    value.OpenDword(HKEY_LOCAL_MACHINE, path.c_str(), name, out, FALSE, FALSE);
    out = value.GetDword();
}

// Windows NT from major version 4 on keeps the modem's keys below CurrentControlSet.
bool IsWindowsNT() {
    OSVERSIONINFO version{};
    // GetVersionEx fails unless the size is set first; a failure counts as not NT.
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionEx(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT &&
           version.dwMajorVersion > 3;
}

// A decimal number, sign allowed, after blanks; false when there is none or it does not fit an
// int (a value cut to 32 bits would read as another number).
bool ReadNumber(const char*& at, int& out) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    long value = std::strtol(at, &end, 10);
    if (end == at || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    // Moved past the digits only on success, so that the caller can go on with the separator, as
    // PowerFromAnswer does.
    at = end;
    out = static_cast<int>(value);
    return true;
}

}  // namespace

CModemDevice::CModemDevice(tstring dialerRoot) : m_dialerRoot(std::move(dialerRoot)) {}

CModemDevice::~CModemDevice() {
    // The order matters: Close still calls into the plug-in, and the interface's code lives in the
    // library, so it is released before FreeLibrary unloads it.
    Close();
    if (m_plugin != 0) {
        auto release =
            reinterpret_cast<ReleaseInterfaceProc>(GetProcAddress(m_plugin, "ReleaseInterface"));
        if (release != nullptr && m_pInterface != nullptr) release(m_pInterface);
        m_pInterface = nullptr;
        FreeLibrary(m_plugin);
    }
}

tstring CModemDevice::DeviceKey(const tstring& deviceName) const {
    tstring key = m_dialerRoot + _T("\\Devices\\") + deviceName;
    // "Modem #2" and "Modem #3" are copies of "Modem": they share its key.
    size_t mark = key.find(_T(" #"), m_dialerRoot.size() + 9);
    // The search starts after the root and the 9 characters of "\Devices\", so a " #" in the root
    // is not taken for a mark. At most 5 characters are cut: " #2" or " #999" goes, " #1000" stays
    // part of the name.
    if (mark != tstring::npos && key.size() - mark <= 5) key.erase(mark);
    return key;
}

// Every failure here is silent: m_pInterface stays null and the plug-in methods fall back on their
// built-in answers. Library and interface are kept until the destructor, so a repeated call loads
// neither again.
void CModemDevice::LoadPlugin(const tstring& deviceKey) {
    tstring path;
    if (!ReadString(deviceKey, _T("DLL"), path) || path.empty()) return;
    if (m_plugin == 0) m_plugin = LoadLibrary(path.c_str());
    if (m_plugin == 0 || m_pInterface != nullptr) return;
    auto get = reinterpret_cast<GetInterfaceProc>(GetProcAddress(m_plugin, "GetInterface"));
    if (get != nullptr) m_pInterface = get();
}

// Must run before the channel is opened, which sends the init commands at once. The defaults stand
// where the registry has no text: the init list then holds one command, and the close list none.
void CModemDevice::ReadSettings(const tstring& deviceKey) {
    tstring init = _T("[E0Q0&C1&D2V1]"), close;
    ReadString(deviceKey, _T("init"), init);
    ReadString(deviceKey, _T("close"), close);
    DWORD timing = 125, delay = 1000;
    ReadDword(deviceKey, _T("rTiming"), timing);
    ReadDword(deviceKey, _T("iDelay"), delay);
    m_channel.SetInitCommands(ToAnsi(init));
    m_channel.SetCloseCommands(ToAnsi(close));
    m_channel.SetResponseDelay(timing);
    m_settleDelay = delay;
}

// Finds the port and settings, opens the plug-in, then the channel, and last asks for the
// identity. When the device is already open it returns 0 and leaves port untouched.
int CModemDevice::Open(const tstring& deviceName, HINSTANCE resources, tstring& port) {
    if (m_bOpen) return 0;
    m_bWindowsNT = IsWindowsNT();

    std::vector<BYTE> config(128);
    DWORD size = static_cast<DWORD>(config.size());
    bool haveConfig = false;
    for (;;) {
        if (GetDefaultCommConfigA(ToAnsi(deviceName).c_str(),
                                  reinterpret_cast<COMMCONFIG*>(config.data()), &size)) {
            haveConfig = true;
            break;
        }
        // Tried again only when the call asks for more than it was given, so the loop cannot spin
        // on an unchanged size. After any other error the port keeps its own settings.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= config.size()) break;
        config.resize(size);
    }
    m_resources = resources;
    tstring deviceKey = DeviceKey(deviceName);
    LoadPlugin(deviceKey);
    if (!FindPort(deviceName, port)) return kModemNoPort;
    ReadSettings(deviceKey);
    // The overload without arguments: it opens the plug-in and gives 1 when there is none, so only
    // a plug-in's own 0 stops here.
    if (Open() == 0) return kPluginMissing;

    m_overrideKey = m_dialerRoot + _T("\\Manufacturer");
    m_bOverride = !m_dialerRoot.empty();
    // Points into config, which must be neither resized nor destroyed before the channel has been
    // opened.
    const DCB* dcb = haveConfig ? &reinterpret_cast<COMMCONFIG*>(config.data())->dcb : nullptr;
    int channel = m_channel.Open(port, dcb);
    m_channel.Settle(m_settleDelay);
    int identity = QueryIdentity();
    // A failed init is forgiven when the modem still answers every identity question. The reverse
    // holds too: with channel 0 and identity 306 the device counts as open, though 306 is
    // returned.
    if (channel != 0 && identity != 0) {
        m_channel.Close();
        return channel == 6    ? kModemPortOpenFailed
               : channel == 10 ? kModemTransmitFailure
                               : kModemInitFailed;
    }
    m_bOpen = true;
    return identity;
}

int CModemDevice::FindPort(const tstring& deviceName, tstring& port) {
    port.clear();
    // Set here as well as in Open, because this method is public and can be called on its own.
    m_bWindowsNT = IsWindowsNT();
    CRegSearch search;
    search.AddValueCriterion(_T("FriendlyName"), deviceName.c_str(), 1, REGMATCH_EXACT);
    if (!search.Search(HKEY_LOCAL_MACHINE,
                       m_bWindowsNT ? _T("System\\CurrentControlSet\\Enum") : _T("Enum"), TRUE))
        return 0;
    // The first key found; its values are the ones the search loaded, named exactly.
    CRegKey& found = *search.GetResults().front();
    CRegValue* value = nullptr;
    // Driver is looked at only when PORTNAME is not found, not when it is empty. Its text is a
    // path below the class key, where AttachedTo names the port.
    if (found.FindValue(_T("PORTNAME"), &value)) {
        port = value->GetString();
    } else if (found.FindValue(_T("Driver"), &value)) {
        const tstring classes = m_bWindowsNT ? _T("System\\CurrentControlSet\\Control\\Class\\")
                                             : _T("System\\CurrentControlSet\\Services\\Class\\");
        ReadString(classes + value->GetString(), _T("AttachedTo"), port);
    }
    // A longer name is no port's: refused rather than cut to another port's name.
    if (port.size() > CSerialPort::kMaxPortName) port.clear();
    return port.empty() ? 0 : 1;
}

std::string CModemDevice::IdentityFromAnswer(const std::string& answer, const char* prefix) {
    std::string text = Trim(RemoveAll(answer, prefix));
    // A modem that refuses the question, or answers it with its final result alone, has no
    // such text: "ERROR" or "OK" is not a name to show or to look up.
    if (text == "ERROR" || text == "OK") return {};
    return text;
}

int CModemDevice::ServiceFromAnswer(const std::string& answer, int* number) {
    std::string text = Trim(RemoveAll(answer, "+CAD:"));
    const char* at = text.c_str();
    int state = -1;
    if (!ReadNumber(at, state)) state = -1;
    if (number != nullptr) *number = state;
    // Relies on 315 to 318 being consecutive in ModemResult: "+CAD: 1" gives 315 + 1 = 316. An
    // answer of 7 gives 319, yet number still receives 7.
    return state >= 0 && state <= 3 ? kNoService + state : kIncorrectService;
}

void CModemDevice::CapabilitiesFromAnswer(const std::string& answer, int& data, int& fax) {
    if (answer.find("+CIS707") != std::string::npos) data = 1;
    if (answer.find("+FCLASS") != std::string::npos) fax = 1;
}

int CModemDevice::PowerFromAnswer(const std::string& answer, int* level) {
    std::string text = Trim(RemoveAll(answer, "+CBC:"));
    const char* at = text.c_str();
    int status = 0, charge = 0;
    // For "+CBC: 0,85" the first read stops at the comma, at++ steps over it, and the second gives
    // 85. A charge of 14 is low, 15 is not.
    if (!ReadNumber(at, status) || *at++ != ',' || !ReadNumber(at, charge)) return kBatteryUnknown;
    switch (status) {
        case 0:
            if (level != nullptr) *level = charge;
            return charge < 15 ? kBatteryLow : kBatteryOk;
        case 1:
            return kExternalPower;
        case 3:
            return kPowerFault;
        default:
            return kBatteryUnknown;
    }
}

int CModemDevice::SignalFromAnswer(const std::string& answer, int* value) {
    std::string text = Trim(RemoveAll(answer, "+CSQ:"));
    const char* at = text.c_str();
    int rssi = 0;
    // No number at all: nothing to pass out, and no signal to speak of.
    if (!ReadNumber(at, rssi)) return kSignalLow;
    if (value != nullptr) *value = rssi;
    // Only the first number counts: "+CSQ: 18,99" gives 18 and so 0, while 12 is still low.
    return rssi > 12 ? 0 : kSignalLow;
}

int CModemDevice::QueryText(const char* command, const char* prefix, LPCTSTR field, tstring& text) {
    text.clear();
    std::string answer;
    if (m_channel.Query(command, answer) != 0) return kModemIoFailure;
    const tstring identity = FromAnsi(IdentityFromAnswer(answer, prefix));
    if (identity.empty()) return 0;
    // Stored before the lookup because text may be m_manufacturer itself, which is part of the
    // key. The manufacturer is thus looked up under the modem's own answer, the model and firmware
    // under the replaced name. The value's name is the modem's answer, its content the
    // replacement.
    text = identity;
    if (m_bOverride) {
        tstring replaced;
        if (ReadString(m_overrideKey + _T("\\") + m_manufacturer + _T("\\") + field, identity,
                       replaced))
            text = replaced;
    }
    return 0;
}

int CModemDevice::QueryService() {
    std::string answer;
    if (m_channel.Query("+CAD?", answer) != 0) return kModemIoFailure;
    m_serviceState = ServiceFromAnswer(answer, &m_serviceNumber);
    return 0;
}

int CModemDevice::QueryCapabilities() {
    std::string answer;
    if (m_channel.Query("+GCAP", answer) != 0) return kModemIoFailure;
    CapabilitiesFromAnswer(answer, m_dataCapable, m_faxCapable);
    return 0;
}

int CModemDevice::QueryIdentity() {
    // Goes first, since the model and firmware lookups use m_manufacturer. All five questions are
    // asked even when one fails.
    int manufacturer = QueryText("+GMI", "+GMI:", _T("Manufacturer"), m_manufacturer);
    int model = QueryText("+GMM", "+GMM:", _T("Model"), m_model);
    int firmware = QueryText("+GMR", "+GMR:", _T("FirmwareVersion"), m_firmware);
    int service = QueryService();
    int capabilities = QueryCapabilities();
    for (int result : {capabilities, service, firmware, model, manufacturer})
        if (result != 0) return result;
    return 0;
}

int CModemDevice::GetManufacturer(tstring& text) const {
    text = m_manufacturer;
    return 0;
}

int CModemDevice::GetModel(tstring& text) const {
    text = m_model;
    return 0;
}

int CModemDevice::GetServiceState() {
    // Asked again only while the state is kNoService; any other state is kept. A failed question
    // leaves the old state.
    if (m_serviceState == kNoService) QueryService();
    return m_serviceState;
}

int CModemDevice::GetPowerStatus(int* level) {
    std::string answer;
    if (m_channel.Query("+CBC?", answer) != 0) return kModemIoFailure;
    return PowerFromAnswer(answer, level);
}

int CModemDevice::GetSignalQuality(int* value) {
    std::string answer;
    if (m_channel.Query("+CSQ?", answer) != 0) return kModemIoFailure;
    return SignalFromAnswer(answer, value);
}

int CModemDevice::SupportsData() {
    // 0 means either not asked yet or not named by the modem, so the question is repeated until
    // the flag is set.
    if (m_dataCapable == 0) QueryCapabilities();
    return m_dataCapable;
}

int CModemDevice::SupportsFax() {
    if (m_faxCapable == 0) QueryCapabilities();
    return m_faxCapable;
}

int CModemDevice::ConfigureDataMode() {
    std::string answer;
    // 1 tells that an exchange took place, not that the modem accepted the commands: Query does
    // not look for "OK".
    return m_channel.Query("+CRM=0;+CFC=0", answer) == 0 ? 1 : 0;
}

int CModemDevice::Close() {
    if (m_pInterface != nullptr) m_pInterface->Close();
    m_channel.Close();
    m_bOpen = false;
    return 1;
}

int CModemDevice::GetFirmwareVersion(tstring& text) {
    int result = 1;
    // The plug-in is asked only when "+GMR" gave no text, and its answer is kept for later calls.
    if (m_firmware.empty())
        result = m_pInterface != nullptr ? m_pInterface->GetFirmwareVersion(m_firmware) : 0;
    text = m_firmware;
    return result;
}

int CModemDevice::IsLockSupported() {
    return m_pInterface != nullptr ? m_pInterface->IsLockSupported() : 0;
}

int CModemDevice::IsLocked() {
    return m_pInterface != nullptr ? m_pInterface->IsLocked() : 0;
}

int CModemDevice::ChangeLockCode(const tstring& oldCode, const tstring& newCode) {
    int result = m_pInterface != nullptr ? m_pInterface->ChangeLockCode(oldCode, newCode) : 0;
    if (result == 1) m_lockCode = newCode;
    return result;
}

// The kept code is the last one the device accepted: a code it refuses leaves it as it was, so
// that the device can still be locked again at the end.
int CModemDevice::Unlock(const tstring& code) {
    if (m_pInterface == nullptr) return 1;
    int result = m_pInterface->Unlock(code);
    if (result == 1) m_lockCode = code;
    return result;
}

int CModemDevice::SetLockEnabled(int enable, const tstring& code) {
    // Without a plug-in there is no lock: switching it off succeeds, switching it on fails.
    if (m_pInterface == nullptr) return enable == 0 ? 1 : 0;
    int result = m_pInterface->SetLockEnabled(enable, code);
    // The accepted code is kept whether the lock was switched on or off.
    if (result == 1) m_lockCode = code;
    return result;
}

int CModemDevice::Open() {
    return m_pInterface != nullptr ? m_pInterface->Open() : 1;
}
