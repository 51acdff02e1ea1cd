// The About page: which product this is, in which version, and who offers it, with the
// carrier's or partner's branding from the ID key: company, product name, web address, logo
// and the co-brand switch.
#pragma once

#include "DIBitmap.h"
#include "LinkStatic.h"
#include "afx/afxdlgs.h"

// The version the page shows after text 4400.
#define HV_PANEL_VERSION "4.2.0.280.0"

class CAboutPage : public CPropertyPage {
    DECLARE_DYNAMIC(CAboutPage)

public:
    enum { IDD = 279 };
    CAboutPage();

    CString m_strCompany;       // 1237
    CString m_strVersion;       // 1026
    CString m_strNotice;        // 1239
    CString m_strPoweredBy;     // 1362
    CString m_strLogoPath;      // LogoPath of the ID key
    CLinkStatic m_companyLink;  // 1238, to CompanyURL
    CLinkStatic m_secondLink;   // 1241, to text 4784
    CString m_strProductTitle;  // 1236, bold
    CDIBitmap m_logo;           // painted at (20, 10)
    CFont m_boldFont;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnPaint();

    DECLARE_MESSAGE_MAP()
};
