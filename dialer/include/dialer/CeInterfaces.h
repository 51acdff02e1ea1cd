// The Windows CE dialer's plug-in interfaces: CDeviceInterface, which every device plug-in object
// and the dialer's own CModemDevice implement, and COptimizationInterface. The dialer and its
// plug-ins compile this one header alike, on the UTF-16 class framework, and meet only through
// the virtual slots below, in this order.
//
// The Windows dialer's interfaces of the same names (DeviceInterface.h, OptimizationInterface.h)
// have other slots; a plug-in object fits one revision only. These live in namespace ce, so that
// a program may know both without mixing them up.
#pragma once

#include <atomic>

#include "afx/afxstr.h"
#include "host/win32.h"

static_assert(sizeof(TCHAR) == 2, "the Windows CE plug-in interfaces pass UTF-16 framework text");

struct Connectoid;

namespace ce {

// A device plug-in's answer to an operation it does not handle: the dialer then asks the modem
// itself by AT command.
inline constexpr int kDeviceNotHandled = 321;

// Device operations answer a result number of the dialer's device layer (0 success, 300-320,
// kDeviceNotHandled, or a number of the plug-in's own), except GetPhoneNumber and the lock,
// number, reset and data-mode operations, which answer 1 for success and 0 for failure. "Code"
// texts are decimal digits.
class CDeviceInterface {
public:
    CDeviceInterface() = default;
    CDeviceInterface(const CDeviceInterface&) = delete;
    CDeviceInterface& operator=(const CDeviceInterface&) = delete;
    virtual ~CDeviceInterface() = default;

    virtual int Close() = 0;
    // As the modem's "+GCAP" reply lists them.
    virtual int GetCapabilities(CString& text) = 0;
    // The electronic serial number.
    virtual int GetDeviceId(CString& text) = 0;
    virtual int GetFirmwareVersion(CString& text) = 0;
    virtual int GetHardwareVersion(CString& text) = 0;
    virtual int GetManufacturer(CString& text) = 0;
    virtual int GetModel(CString& text) = 0;
    // One digit as a "+CAD" reply gives it: 0 none, 1 CDMA, 2 TDMA, 3 analog.
    virtual int GetServiceState(CString& text, int reserved) = 0;
    virtual int GetPhoneNumber(CString& text) = 0;
    // 309 to 313; with 309 or 310 the battery level in per cent goes to level unless it is null.
    virtual int GetPowerStatus(int* level) = 0;
    // The signal on the 0 to 31 scale of "+CSQ", to value unless it is null.
    virtual int GetSignalQuality(int* value) = 0;
    virtual int GetState() = 0;
    virtual int IsLockSupported() = 0;
    // 1 when the device is locked and wants its code.
    virtual int IsLocked() = 0;
    virtual int Reset() = 0;
    virtual int ConfigureDataMode() = 0;
    virtual int SetPhoneNumber(const CString& number) = 0;
    virtual int ChangeLockCode(LPCTSTR oldCode, LPCTSTR newCode) = 0;
    virtual int Unlock(const CString& code) = 0;
    virtual int SetLockEnabled(int enable, const CString& code) = 0;
    // 0 when the plug-in opened the device itself, kDeviceNotHandled when the dialer is to use
    // the serial port; anything else is a failure. The dialer passes kDeviceNotHandled.
    virtual int Open(int reserved) = 0;

protected:
    // The device state word, for the implementation's own use. A plug-in may change it from a
    // thread of its device library while the dialer asks for it, hence atomic (still 32 bits).
    std::atomic<LONG> m_state{0};
};
static_assert(sizeof(std::atomic<LONG>) == 4 && std::atomic<LONG>::is_always_lock_free);

// Start: the optimisation software is not installed.
inline constexpr int kOptimizationNotInstalled = -98;
// QueryState: the plug-in has no answer yet.
inline constexpr int kOptimizationNoAnswer = -99;

class COptimizationInterface {
public:
    COptimizationInterface() = default;
    COptimizationInterface(const COptimizationInterface&) = delete;
    COptimizationInterface& operator=(const COptimizationInterface&) = delete;
    // Frees no library: the dialer's loader keeps every optimisation library loaded until the
    // process ends, and a destructor run from the library's own code must not unmap it.
    virtual ~COptimizationInterface() = default;

    // Before the entry is dialled; kOptimizationNotInstalled when the software is missing.
    virtual int Start(Connectoid* entry) = 0;
    virtual int GetStartResult() = 0;
    virtual int Reserved3() = 0;
    // While the connection comes up: kOptimizationNoAnswer when there is no answer yet.
    virtual int QueryState() = 0;
    virtual int Reserved5() = 0;
    // Before and after a hang-up.
    virtual int PrepareStop() = 0;
    virtual int Stop() = 0;

    // Stops the plug-in's work (PrepareStop, and Stop when that answered 0) and answers the last
    // error that they left. Like the destructor it leaves the library loaded.
    int Unload() {
        m_lastError = 0;
        if (PrepareStop() == 0) Stop();
        return m_lastError;
    }

    // The text of the last error: string 5100 + last error of the resource library, else its
    // string 249 ("An unknown error has occurred"). Answers the last error.
    int GetErrorText(CString& text) {
        TCHAR buffer[256] = {};
        if (LoadString(m_hResources, static_cast<UINT>(5100 + m_lastError), buffer, 256) <= 0)
            LoadString(m_hResources, 249, buffer, 256);
        text = buffer;
        return m_lastError;
    }

protected:
    LONG m_lastError = 0;
    // Where GetErrorText finds its texts.
    HINSTANCE m_hResources = 0;
};

// The plug-in library's exports, bound by name: GetInterface makes a new object (null when it
// cannot), ReleaseInterface deletes one through its virtual destructor (null is ignored).
using GetDeviceInterfaceProc = CDeviceInterface* (*)();
using ReleaseDeviceInterfaceProc = void (*)(CDeviceInterface*);
using GetOptimizationInterfaceProc = COptimizationInterface* (*)();
using ReleaseOptimizationInterfaceProc = void (*)(COptimizationInterface*);

}  // namespace ce
