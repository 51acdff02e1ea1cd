// CAlertLogDialog: the alert log in a list (template IDD_ALERT_LOG, menu IDR_ALERT_LOG_MENU).
#pragma once

#include "dialer/app/dialogs/LogDialog.h"

class CAlertLogDialog : public CLogDialog {
public:
    explicit CAlertLogDialog(CWnd* parent = nullptr);

protected:
    void InsertColumns() override;
    void FillList() override;
    CLogStore& Store() override;
    UINT NoItemsText() const override;
#ifdef DIALER_CE
    UINT ExportNameText() const override;
#endif

    DECLARE_MESSAGE_MAP()
};
