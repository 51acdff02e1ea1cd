// The settings sheet's load of every page over the server page's values of any type and size
// (none, 0 bytes, odd sizes, unterminated, past 512 bytes): nothing is read past a buffer, a
// value of the wrong kind leaves the page's default, texts come out trimmed, and the snapshot
// taken agrees with what was loaded.
//
// Input: for each value of the server page in turn, one byte of type (0 none, 1 REG_SZ,
// 2 REG_DWORD, 3 REG_BINARY, else REG_EXPAND_SZ), two bytes of length and that many bytes (as
// stored: text as UTF-16).
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "SettingDlg.h"
#include "host/device.h"
#include "host/win32.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
};

struct Stored {
    DWORD type = REG_NONE;
    std::string bytes;
};

Stored StoreValue(Input& in, const char16_t* name) {
    uint8_t kind = in.Byte();
    size_t length = in.Byte() | in.Byte() << 8;
    length = std::min(length % 1400, in.size - std::min(in.at, in.size));
    Stored stored;
    stored.bytes.assign(reinterpret_cast<const char*>(in.data) + in.at, length);
    in.at += length;
    HKEY key = 0;
    Check(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halvoran\\Client\\hvclient", 0, nullptr,
                          0, KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS);
    RegDeleteValueW(key, name);
    const DWORD types[] = {REG_NONE, REG_SZ, REG_DWORD, REG_BINARY, REG_EXPAND_SZ};
    stored.type = types[std::min<size_t>(kind, 4)];
    if (stored.type != REG_NONE)
        RegSetValueExW(key, name, 0, stored.type,
                       reinterpret_cast<const BYTE*>(stored.bytes.data()),
                       static_cast<DWORD>(length));
    RegCloseKey(key);
    return stored;
}

// A number member: the stored value only for a REG_DWORD of four bytes, else the default.
void CheckNumber(const Stored& stored, int member, int snapshot, int byDefault) {
    int expected = byDefault;
    if (stored.type == REG_DWORD && stored.bytes.size() == 4)
        std::memcpy(&expected, stored.bytes.data(), 4);
    Check(member == expected);
    Check(snapshot == member);
}

// A text member: empty unless a REG_SZ was read; never longer than the stored text (read
// whole, however long), and trimmed at both ends.
void CheckText(const Stored& stored, const CString& member, const CString& snapshot) {
    if (stored.type != REG_SZ) Check(member.IsEmpty());
    Check(static_cast<size_t>(member.GetLength()) <= stored.bytes.size() / 2);
    if (!member.IsEmpty()) {
        Check(!std::isspace(static_cast<unsigned char>(member[0])));
        Check(!std::isspace(static_cast<unsigned char>(member[member.GetLength() - 1])));
    }
    Check(snapshot == member);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/dev/shm/fuzz-panel-load-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    static const std::string device = pattern;
    std::atexit([] { std::filesystem::remove_all(device); });
    setenv("HOST_DEVICE", pattern, 1);
    Check(host::InitDevice(pattern));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    const Stored login = StoreValue(in, u"LoginServer");
    const Stored dns = StoreValue(in, u"ServerDNSName");
    const Stored wins = StoreValue(in, u"ServerWINSName");
    const Stored last = StoreValue(in, u"ServerLastIP");
    const Stored enabled = StoreValue(in, u"RequestTimeoutEnabled");
    const Stored seconds = StoreValue(in, u"RequestTimeoutSeconds");
    const Stored autodetect = StoreValue(in, u"EnableRasAutodetect");
    const Stored proxy = StoreValue(in, u"PromptProxySettings");
    const Stored browser = StoreValue(in, u"PromptNonSupportedBrowser");

    CSettingDlg sheet("", nullptr, 0);
    // The pages still to come say so on standard error for every load: not here.
    int saved = dup(2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    BOOL loaded = sheet.LoadAll();
    dup2(saved, 2);
    close(null);
    close(saved);
    Check(loaded);

    const CProtocolPage& p = sheet.m_protocolPage;
    CheckText(login, p.m_strLoginServer, p.m_strLoginServerSnap);
    CheckText(dns, p.m_strServerDNSName, p.m_strServerDNSNameSnap);
    CheckText(wins, p.m_strServerWINSName, p.m_strServerWINSNameSnap);
    CheckText(last, p.m_strServerLastIP, p.m_strServerLastIPSnap);
    CheckNumber(enabled, p.m_nRequestTimeoutEnabled, p.m_nRequestTimeoutEnabledSnap, 1);
    CheckNumber(seconds, p.m_nRequestTimeoutSeconds, p.m_nRequestTimeoutSecondsSnap, 90);
    CheckNumber(autodetect, p.m_nEnableRasAutodetect, p.m_nEnableRasAutodetectSnap, 0);
    CheckNumber(proxy, p.m_nPromptProxySettings, p.m_nPromptProxySettingsSnap, 0);
    CheckNumber(browser, p.m_nPromptNonSupportedBrowser, p.m_nPromptNonSupportedBrowserSnap, 0);
    Check(!p.IsServerChanged());
    return 0;
}
