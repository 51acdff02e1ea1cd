// hostctl modem add: a modem as the system would have it installed. The COM map, the RAS device,
// the modem enumeration keys (under both roots the dialer may search), the modem's default
// configuration and the dial-up adapters' counter keys are written together, so they agree.
//
// On a Windows CE device the enumeration is the one Windows CE keeps instead: the driver's
// registration "Drivers\PCMCIA\<key>" (or "Drivers\BuiltIn\<key>") with the modem's
// `FriendlyName`, and the loaded driver "Drivers\Active\NN" whose `Key` names the registration,
// whose `Name` is the port ("COM3:") and whose `PnpId` is the card's identifier. With --unimodem
// the name sits in the registration's "Unimodem" subkey while the active driver still names the
// registration itself, as a card's modem driver is registered.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/comm.h"
#include "host/device.h"
#include "host/registry.h"
#include "host/system.h"
#include "host/text.h"
#include "hostctl.h"

namespace hostctl {
namespace {

bool SetText(HKEY root, const std::u16string& key, const char16_t* name,
             const std::u16string& text) {
    HKEY k{};
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(k);
    return rc == ERROR_SUCCESS;
}

bool SetBytes(HKEY root, const std::u16string& key, const char16_t* name, DWORD type,
              const void* data, DWORD size) {
    HKEY k{};
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExW(k, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS;
}

bool MakeKey(HKEY root, const std::u16string& key) {
    HKEY k{};
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

// The modem's key under an enumeration root: the one that already names it, else the next free
// number.
std::u16string EnumKey(const std::u16string& root, const std::u16string& name) {
    for (int i = 0; i < 10000; ++i) {
        char16_t number[8];
        for (int d = 3, n = i; d >= 0; --d, n /= 10)
            number[d] = static_cast<char16_t>(u'0' + n % 10);
        number[4] = 0;
        std::u16string key = root + u"\\Root\\Modem\\" + number;
        HKEY k{};
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
            return key;
        char16_t friendly[256] = {};
        DWORD type = 0, size = sizeof(friendly) - sizeof(char16_t);
        LONG rc = RegQueryValueExW(k, u"FriendlyName", nullptr, &type,
                                   reinterpret_cast<BYTE*>(friendly), &size);
        RegCloseKey(k);
        if (rc == ERROR_SUCCESS && name == friendly) return key;
    }
    return {};
}

// The number of the loaded driver whose `Key` is `registration`, else the first free one.
std::u16string ActiveKey(const std::u16string& registration) {
    for (int i = 1; i < 100; ++i) {
        const char16_t number[3] = {static_cast<char16_t>(u'0' + i / 10),
                                    static_cast<char16_t>(u'0' + i % 10), 0};
        std::u16string key = std::u16string(u"Drivers\\Active\\") + number;
        HKEY k{};
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
            return key;
        char16_t named[256] = {};
        DWORD type = 0, size = sizeof(named) - sizeof(char16_t);
        LONG rc =
            RegQueryValueExW(k, u"Key", nullptr, &type, reinterpret_cast<BYTE*>(named), &size);
        RegCloseKey(k);
        if (rc == ERROR_SUCCESS && type == REG_SZ && registration == named) return key;
    }
    return {};
}

// A plug-and-play identifier made of the name: letters and digits kept, the rest "_".
std::u16string PnpIdOf(const std::u16string& name) {
    std::u16string id = name;
    for (char16_t& c : id)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')))
            c = u'_';
    return id;
}

// The Windows CE driver keys of the modem; false when one cannot be written.
bool WriteCeDriver(const std::u16string& name, const std::u16string& port,
                   const std::u16string& pnpId, bool builtIn, bool unimodem) {
    HKEY lm = HKEY_LOCAL_MACHINE;
    std::u16string registration =
        std::u16string(builtIn ? u"Drivers\\BuiltIn\\" : u"Drivers\\PCMCIA\\") + pnpId;
    std::u16string named = unimodem ? registration + u"\\Unimodem" : registration;
    std::u16string active = ActiveKey(registration);
    return !active.empty() && SetText(lm, named, u"FriendlyName", name) &&
           SetText(lm, active, u"Key", registration) && SetText(lm, active, u"Name", port + u":") &&
           SetText(lm, active, u"PnpId", pnpId);
}

bool OnWindowsCe() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExW(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_CE;
}

bool IsPortName(const std::string& port) {
    if (port.size() < 4 || port.size() > 6 || port.compare(0, 3, "COM") != 0) return false;
    for (size_t i = 3; i < port.size(); ++i)
        if (port[i] < '0' || port[i] > '9') return false;
    return true;
}

}  // namespace

int Modem(const Args& args) {
    const char* usage =
        "usage: hostctl modem add NAME COMn TTY [--login] [--builtin] [--unimodem] [--pnpid ID]";
    bool login = false, builtIn = false, unimodem = false;
    std::string pnpId;
    Args words;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--login") {
            login = true;
        } else if (args[i] == "--builtin") {
            builtIn = true;
        } else if (args[i] == "--unimodem") {
            unimodem = true;
        } else if (args[i] == "--pnpid" && i + 1 < args.size() && !args[i + 1].empty()) {
            pnpId = args[++i];
        } else {
            words.push_back(args[i]);
        }
    }
    if (words.size() != 4 || words[0] != "add") return Fail(usage);
    const std::u16string name = host::Utf8ToWide(words[1]), port = host::Utf8ToWide(words[2]),
                         tty = host::Utf8ToWide(words[3]);
    if (name.empty() || !IsPortName(words[2])) return Fail("the port is named COMn");
    if (!host::InitDevice(host::DeviceRoot())) return Fail("cannot create the device");
    const bool ce = OnWindowsCe();
    if (!ce && (builtIn || unimodem || !pnpId.empty()))
        return Fail("--builtin, --unimodem and --pnpid are for a Windows CE device");
    if (name.find(u'\\') != std::u16string::npos || pnpId.find('\\') != std::string::npos)
        return Fail("a backslash cannot stand in a driver's name");
    HKEY lm = HKEY_LOCAL_MACHINE;
    std::u16string device = u"Host\\RasDevices\\" + name;
    DWORD loginFlag = login ? 1 : 0;
    bool ok = SetText(lm, u"Host\\SerialPorts", port.c_str(), tty) &&
              SetText(lm, device, u"Port", port) && SetText(lm, device, u"Type", u"modem") &&
              SetBytes(lm, device, u"Login", REG_DWORD, &loginFlag, sizeof loginFlag);
    for (const char16_t* root : {u"Enum", u"System\\CurrentControlSet\\Enum"}) {
        std::u16string key = EnumKey(root, name);
        ok = ok && !key.empty() && SetText(lm, key, u"Class", u"Modem") &&
             SetText(lm, key, u"DeviceDesc", name) && SetText(lm, key, u"FriendlyName", name) &&
             SetText(lm, key, u"PORTNAME", port);
    }
    if (ce)
        ok =
            ok && WriteCeDriver(name, port, pnpId.empty() ? PnpIdOf(name) : host::Utf8ToWide(pnpId),
                                builtIn, unimodem);
    // The modem's default configuration: 115200 bits a second, 8 data bits, no parity, one stop
    // bit, hardware flow control off (a pseudo-terminal has no lines for it).
    COMMCONFIG config{};
    config.dwSize = sizeof config;
    config.wVersion = 1;
    config.dcb.DCBlength = sizeof(DCB);
    config.dcb.BaudRate = CBR_115200;
    config.dcb.fBinary = 1;
    config.dcb.fDtrControl = DTR_CONTROL_ENABLE;
    config.dcb.fRtsControl = RTS_CONTROL_ENABLE;
    config.dcb.ByteSize = 8;
    config.dcb.Parity = NOPARITY;
    config.dcb.StopBits = ONESTOPBIT;
    ok = ok && SetBytes(lm, u"Host\\CommConfig", name.c_str(), REG_BINARY, &config, sizeof config);
    for (const char16_t* adapter : {u"Dial-Up Adapter", u"Dial-Up Adapter #2"}) {
        std::u16string key =
            std::u16string(u"System\\CurrentControlSet\\Control\\PerfStats\\Enum\\") + adapter;
        ok =
            ok && MakeKey(lm, key + u"\\TotalBytesRecvd") && MakeKey(lm, key + u"\\TotalBytesXmit");
    }
    for (const char16_t* key :
         {u"PerfStats\\StatData", u"PerfStats\\StartStat", u"PerfStats\\StopStat"})
        ok = ok && MakeKey(HKEY_DYN_DATA, key);
    if (!ok) return Fail("cannot write the modem's keys");
    return InstallPackage("ras") ? 0 : Fail("cannot install the dial-up libraries");
}

}  // namespace hostctl
