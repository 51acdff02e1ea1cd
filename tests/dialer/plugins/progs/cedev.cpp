// cedev [--virtual-clock] "NAME": opens the Windows CE dialer's modem device of that name and
// prints each of its operations, one line each: the operation, its result and what it gave.
// The device's registration and plug-in are read from the device's registry under the root of
// the Windows CE resource library. With --virtual-clock every wait passes at once on the
// process's clock (the times in run/swicdma.log still show them).
#include <cstdio>
#include <cstring>
#include <string>

#include "afx/afxwin.h"
#include "dialer/app/ConnectionManager.h"
#include "dialer/ce/ModemDevice.h"
#include "host/clock.h"
#include "host/text.h"

namespace {

std::string Utf8(LPCTSTR text) {
    return host::WideToUtf8(text);
}

void Line(const char* operation, int result, const std::string& detail = {}) {
    std::printf("%s = %d%s%s\n", operation, result, detail.empty() ? "" : " ", detail.c_str());
    std::fflush(stdout);
}

std::string Quoted(const CString& text) {
    return "\"" + Utf8(text) + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    int at = 1;
    if (at < argc && std::strcmp(argv[at], "--virtual-clock") == 0) {
        host::UseVirtualClock(1000000, 0, true);
        ++at;
    }
    if (at + 1 != argc) {
        std::fprintf(stderr, "usage: cedev [--virtual-clock] NAME\n");
        return 2;
    }
    const std::u16string name = host::Utf8ToWide(argv[at]);
    HINSTANCE resources = LoadLibraryW(u"ceDialRes001.dll");
    if (resources == 0) {
        std::fprintf(stderr, "cedev: ceDialRes001.dll does not load\n");
        return 1;
    }

    // The manager knows the devices' port speeds.
    CConnectionManager manager;
    manager.Load(resources, nullptr, nullptr);
    ce::CModemDevice device(
        [&manager](LPCTSTR deviceName) { return manager.GetDeviceBaudRate(deviceName); });

    // Each operation runs before what it gave is read.
    CString port;
    int result = device.Open(name.c_str(), resources, port);
    Line("Open", result, "port=" + Quoted(port));
    CString text;
    struct TextOperation {
        const char* name;
        int (ce::CModemDevice::*call)(CString&);
    };
    for (const TextOperation& operation :
         {TextOperation{"GetManufacturer", &ce::CModemDevice::GetManufacturer},
          TextOperation{"GetModel", &ce::CModemDevice::GetModel},
          TextOperation{"GetCapabilities", &ce::CModemDevice::GetCapabilities},
          TextOperation{"GetFirmwareVersion", &ce::CModemDevice::GetFirmwareVersion},
          TextOperation{"GetHardwareVersion", &ce::CModemDevice::GetHardwareVersion},
          TextOperation{"GetDeviceId", &ce::CModemDevice::GetDeviceId},
          TextOperation{"GetPhoneNumber", &ce::CModemDevice::GetPhoneNumber}}) {
        text.Empty();
        result = (device.*operation.call)(text);
        Line(operation.name, result, Quoted(text));
    }
    text.Empty();
    result = device.GetServiceState(text, 0);
    Line("GetServiceState", result, Quoted(text));
    int level = -1;
    result = device.GetPowerStatus(&level);
    Line("GetPowerStatus", result, "level=" + std::to_string(level));
    int value = -1;
    result = device.GetSignalQuality(&value);
    Line("GetSignalQuality", result, "value=" + std::to_string(value));
    Line("SupportsData", device.SupportsData());
    Line("SupportsFax", device.SupportsFax());
    Line("GetState", device.GetState());
    Line("IsLockSupported", device.IsLockSupported());
    Line("IsLocked", device.IsLocked());
    Line("ConfigureDataMode", device.ConfigureDataMode());
    Line("IsOpen", device.IsOpen());
    Line("Close", device.Close());
    return 0;
}
