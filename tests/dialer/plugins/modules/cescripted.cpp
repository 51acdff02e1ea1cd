// CeScripted: a device plug-in of the Windows CE interface whose answers a test writes into the
// device's registry, HKEY_LOCAL_MACHINE "Test\CeScripted": for an operation such as
// GetManufacturer, the DWORD value of its name is the result (321, "not handled", when it is
// missing), "<name>Text" the text it gives and "<name>Value" the number it gives. Every call is
// counted in the DWORD "<name>Calls".
#include "dialer/CeInterfaces.h"
#include "host/registry.h"

namespace {

// Answers each device call from the registry at the moment of the call, so a test can change an
// answer between two calls. CScriptedDevice keeps no data: its methods pass their own names to
// Result, Text or Number, and arguments other than the output ones are ignored. Those helpers
// count the call first and then look up the scripted values through Read. The two exported
// functions create and destroy the object.
constexpr char16_t kKey[] = u"Test\\CeScripted";

// The value's data when it has the type; false otherwise.
bool Read(const std::u16string& name, DWORD wanted, void* data, DWORD size) {
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    // The size limits what may be written, so longer data fails the query. Data of a wrong type
    // may already have been copied when the type is compared, so callers use the buffer only after
    // true.
    const bool ok = RegQueryValueExW(key, name.c_str(), nullptr, &type, static_cast<BYTE*>(data),
                                     &size) == ERROR_SUCCESS &&
                    type == wanted;
    RegCloseKey(key);
    return ok;
}

// A missing value and one of another type both give the fallback.
DWORD ReadDword(const std::u16string& name, DWORD fallback) {
    DWORD value = 0;
    return Read(name, REG_DWORD, &value, sizeof value) ? value : fallback;
}

// Creates the key when it is missing, so calls are counted even when a test has scripted nothing.
// If the key cannot be created the call goes uncounted and its result is still given.
void Count(const std::u16string& name) {
    HKEY key = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    // A missing counter reads as 0, so the first call stores 1.
    DWORD calls = ReadDword(name + u"Calls", 0) + 1;
    RegSetValueExW(key, (name + u"Calls").c_str(), 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&calls), sizeof calls);
    RegCloseKey(key);
}

// The count comes before the lookup, so calls that end as "not handled" are counted too.
int Result(const std::u16string& name) {
    Count(name);
    return static_cast<int>(ReadDword(name, ce::kDeviceNotHandled));
}

int Text(const std::u16string& name, CString& text) {
    const int result = Result(name);
    // Read is offered one WCHAR less than the buffer holds, so the zeroed last element ends the
    // string even if the stored data has no terminator. That leaves room for 255 units; without a
    // readable text the caller's string stays as it was.
    WCHAR buffer[256] = {};
    if (Read(name + u"Text", REG_SZ, buffer, sizeof buffer - sizeof(WCHAR))) text = buffer;
    return result;
}

int Number(const std::u16string& name, int* value) {
    const int result = Result(name);
    // The caller's own number is the fallback, so it survives when no "Value" is scripted.
    if (value != nullptr) *value = static_cast<int>(ReadDword(name + u"Value", *value));
    return result;
}

class CScriptedDevice : public ce::CDeviceInterface {
public:
    int Close() override { return Result(u"Close"); }
    int GetCapabilities(CString& text) override { return Text(u"GetCapabilities", text); }
    int GetDeviceId(CString& text) override { return Text(u"GetDeviceId", text); }
    int GetFirmwareVersion(CString& text) override { return Text(u"GetFirmwareVersion", text); }
    int GetHardwareVersion(CString& text) override { return Text(u"GetHardwareVersion", text); }
    int GetManufacturer(CString& text) override { return Text(u"GetManufacturer", text); }
    int GetModel(CString& text) override { return Text(u"GetModel", text); }
    int GetServiceState(CString& text, int) override { return Text(u"GetServiceState", text); }
    int GetPhoneNumber(CString& text) override { return Text(u"GetPhoneNumber", text); }
    int GetPowerStatus(int* level) override { return Number(u"GetPowerStatus", level); }
    int GetSignalQuality(int* value) override { return Number(u"GetSignalQuality", value); }
    int GetState() override { return Result(u"GetState"); }
    int IsLockSupported() override { return Result(u"IsLockSupported"); }
    int IsLocked() override { return Result(u"IsLocked"); }
    int Reset() override { return Result(u"Reset"); }
    int ConfigureDataMode() override { return Result(u"ConfigureDataMode"); }
    int SetPhoneNumber(const CString&) override { return Result(u"SetPhoneNumber"); }
    int ChangeLockCode(LPCTSTR, LPCTSTR) override { return Result(u"ChangeLockCode"); }
    int Unlock(const CString&) override { return Result(u"Unlock"); }
    int SetLockEnabled(int, const CString&) override { return Result(u"SetLockEnabled"); }
    int Open(int) override { return Result(u"Open"); }
};

}  // namespace

// The C name and default visibility let a loader find this by name. The caller owns the object and
// gives it back through ReleaseInterface, so that the module that allocated it also frees it.
extern "C" __attribute__((visibility("default"))) ce::CDeviceInterface* GetInterface() {
    return new CScriptedDevice;
}

extern "C" __attribute__((visibility("default"))) void ReleaseInterface(
    ce::CDeviceInterface* device) {
    delete device;
}
