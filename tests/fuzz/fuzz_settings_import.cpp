// The import of a settings file over any file: never a read past a buffer, the remembered
// server addresses always emptied, the result telling whether anything was imported, and every
// value the pages take passing its rule.
//
// Input: one byte of choices (bit 0 forces, bit 1 picks which OperatorConfig bit keeps the
// phonebook entries from being made), then the file's bytes.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ConfigPage.h"
#include "DialupEntries.h"
#include "PanelRegistry.h"
#include "ServerKeyDlg.h"
#include "SettingDlg.h"
#include "host/device.h"
#include "host/win32.h"

namespace {

constexpr char kClient[] = "SOFTWARE\\Halvoran\\Client\\hvclient";
constexpr char kPath[] = "C:\\import.ini";
constexpr char kLogin[] = "Original1";
constexpr char kKey[] = "1111-2222-3333-4444-5555-6666-7777-8888";

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// RAS must not be asked: OperatorConfig forbids the entries.
DWORD NoDevices(LPRASDEVINFOA, LPDWORD, LPDWORD) {
    __builtin_trap();
}
DWORD NoEntry(LPCSTR, LPCSTR, LPRASENTRYA, DWORD, LPBYTE, DWORD) {
    __builtin_trap();
}
DWORD NoText(UINT, LPSTR, DWORD) {
    return 1;
}
// LLVMFuzzerInitialize installs this table once for the whole process. The first two entries trap
// when called, so a run that reaches for devices or entries stops at that input, while a request
// for a text merely gets 1 and goes on.
const DialupRasCalls kRas = {NoDevices, NoEntry, NoText};

// A value of the client key: its type (REG_NONE when absent) and text.
DWORD Read(const char* name, std::string& text) {
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClient, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return REG_NONE;
    // The size passed in is one less than the buffer, so a value of the full 2047 bytes still has
    // a zero behind it. A longer value makes the query fail and then counts as absent.
    char data[2048] = {};
    DWORD type = REG_NONE, size = sizeof data - 1;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
        ERROR_SUCCESS)
        type = REG_NONE;
    RegCloseKey(key);
    // The text ends at the first NUL, so a stored terminator is not part of it. For a REG_DWORD it
    // holds raw bytes, which is why the ServerPort checks look at the type alone.
    text.assign(data, strnlen(data, size));
    return type;
}

// An absent value does not pass: it has to exist as a REG_SZ with no text in it.
bool IsEmptyText(const char* name) {
    std::string text;
    return Read(name, text) == REG_SZ && text.empty();
}

bool IsLoginServerName(const CString& name) {
    // Lengths 6 to 20 pass, both ends included.
    if (name.GetLength() < 6 || name.GetLength() > 20) return false;
    // The cast matters because isalnum is undefined for negative values, which a plain char above
    // 0x7F can have.
    for (int i = 0; i < name.GetLength(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/dev/shm/fuzz-settings-import-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    // Static storage lets the exit handler, a lambda without captures, still use the path when the
    // process ends.
    static const std::string device = pattern;
    std::atexit([] { std::filesystem::remove_all(device); });
    setenv("HOST_DEVICE", pattern, 1);
    Check(host::InitDevice(pattern));
    SetDialupRasCalls(&kRas);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t choices = size > 0 ? data[0] : 0;
    HANDLE file = CreateFileA(kPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
    Check(file != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // An input of one byte or none leaves an empty file, which is imported like any other.
    if (size > 1) WriteFile(file, data + 1, static_cast<DWORD>(size - 1), &written, nullptr);
    CloseHandle(file);

    // The process runs many inputs, so the key is dropped and seeded again; otherwise a
    // LoadedIniPath from an earlier import would break the check for result 0.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kClient);
    WriteRegDword(HKEY_LOCAL_MACHINE, kClient, "OperatorConfig", choices & 2 ? 0x01 : 0x10);
    WriteRegString(HKEY_LOCAL_MACHINE, kClient, "LoginServer", kLogin);
    WriteRegString(HKEY_LOCAL_MACHINE, kClient, "LoginServerKey", kKey);
    // Seeded with an address so that the emptying is visible. ServerAltIP and LoginServerLast are
    // not seeded, yet must exist as empty texts afterwards.
    WriteRegString(HKEY_LOCAL_MACHINE, kClient, "ServerLastIP", "10.0.0.9");

    CSettingDlg sheet("", nullptr, 0);
    Check(sheet.LoadAll());
    const int result = LoadSettingsFromIni(&sheet, kPath, choices & 1);

    // Checked before the result is looked at, because the emptying is due even when nothing was
    // imported.
    Check(IsEmptyText("ServerLastIP") && IsEmptyText("ServerAltIP") &&
          IsEmptyText("LoginServerLast"));
    std::string text;
    if (result == 0) {
        Check(Read("LoadedIniPath", text) == REG_NONE);
        Check(Read("ServerPort", text) == REG_NONE);
        Check(sheet.m_protocolPage.m_strLoginServer == kLogin);
        return 0;
    }
    Check(result == 1);
    Check(Read("LoadedIniPath", text) == REG_SZ && text == kPath);
    Check(Read("ServerPort", text) == REG_DWORD);
    const DWORD quality = Read("ImageQuality", text);
    Check(quality == REG_NONE || (quality == REG_SZ && (text == "Full" || text == "Low" ||
                                                        text == "Med" || text == "High")));

    const CString& login = sheet.m_protocolPage.m_strLoginServer;
    // Either the seeded name survived or the file's name passed the rule; a rejected name must not
    // reach the page.
    Check(login == kLogin || IsLoginServerName(login));
    const CString& key = sheet.m_securityPage.m_strLoginServerKey;
    WORD groups[8];
    Check(key == kKey || ParseServerKey(key, groups));
    Check(key.GetLength() < 1200 && sheet.m_protocolPage.m_strServerDNSName.GetLength() < 1200);
    Check(sheet.m_proxyPage.m_nProxyPort >= 1 && sheet.m_proxyPage.m_nProxyPort <= 65535);
    return 0;
}
