// COptimizationNoticeDialog: tells the user that the optimisation software the connection asks
// for is not installed, on template IDD_OPTIMIZATION_NOTICE, and offers not to say it again.
#pragma once

#include "afx/afxwin.h"

class COptimizationNoticeDialog : public CDialog {
public:
    explicit COptimizationNoticeDialog(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    // 1 when "Don't show me this again." was ticked as the user pressed OK.
    int GetDontShowAgain() const { return m_bDontShowAgain; }

protected:
    void OnOK() override;

private:
    int m_bDontShowAgain = 0;
};
