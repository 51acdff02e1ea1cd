// CDeviceInfoDialog: a wireless device's manufacturer, model, firmware version, capabilities,
// coverage, battery and signal, and the lock-code change for devices that have a lock.
#pragma once

#include "afx/afxctl.h"
#include "afx/afxwin.h"
#include "dialer/app/DialerDeviceType.h"
#include "dialer/app/dialogs/DialogCommandBar.h"
#include "dialer/core/Text.h"

class CConnectionManager;

class CDeviceInfoDialog : public CDialog {
public:
    explicit CDeviceInfoDialog(CConnectionManager& manager, CWnd* parent = nullptr);
    ~CDeviceInfoDialog() override;
    BOOL OnInitDialog() override;

    // The information of an open device, one "label value" line per item, lines separated by
    // CR LF, from the current resource module.
    static CString Describe(CDialerDevice& device);

protected:
    void OnSelectionChange();
    void OnRefresh();
    void OnLockCode();
    void OnPaint();
    LRESULT OnHelpInfo(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void Query();
    void ShowStatus(const CString& text);
    void ShowPicture();
    bool DeviceChosen() const;

    CConnectionManager& m_manager;
    CComboBox m_deviceList;
    HINSTANCE m_hResources = 0;
    CString m_deviceName;
    CDialerDevice* m_pDevice = nullptr;
    CString m_noDevice;
    HBITMAP m_hPicture = 0;
#ifdef DIALER_CE
    // Refresh, and Lock Code shown for a device with a lock.
    CCeCommandBar m_commandBar;
#endif
};
