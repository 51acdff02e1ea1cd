// CDeviceInfoDialog: a wireless device's manufacturer, model, firmware version, capabilities,
// coverage, battery and signal, and the lock-code change for devices that have a lock.
#pragma once

#include "afx/afxctl.h"
#include "afx/afxwin.h"
#include "dialer/core/Text.h"

class CConnectionManager;
class CModemDevice;

class CDeviceInfoDialog : public CDialog {
public:
    explicit CDeviceInfoDialog(CConnectionManager& manager, CWnd* parent = nullptr);
    ~CDeviceInfoDialog() override;
    BOOL OnInitDialog() override;

    // The information of an open device, one "label value" line per item, lines separated by
    // CR LF, from the current resource module.
    static CString Describe(CModemDevice& device);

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
    CModemDevice* m_pDevice = nullptr;
    CString m_noDevice;
    HBITMAP m_hPicture = 0;
};
