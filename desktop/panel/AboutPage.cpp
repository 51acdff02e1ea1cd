// The About page.
#include "AboutPage.h"

#include "Branding.h"
#include "PageControls.h"
#include "PanelRegistry.h"
#include "PanelState.h"
#include "afx/afxmsg.h"

namespace {

// Controls of template 279.
constexpr int kVersion = 1026;
constexpr int kTitle = 1236;
constexpr int kCompany = 1237;
constexpr int kCompanyLink = 1238;
constexpr int kNoticeText = 1239;
constexpr int kSecondLink = 1241;
constexpr int kFrame = 1243;
constexpr int kPoweredBy = 1362;

constexpr int kLogoBitmap = 173;
constexpr POINT kLogoAt{20, 10};

// The maker's own texts, where the ID key and the text library name none.
constexpr char kMakerUrl[] = "http://www.halvoran.example/";
constexpr char kSecondUrl[] = "http://www.halvoran.example/web/";
constexpr char kNotice[] = "Copyright (C) " HVPANEL_COMPANY_NAME
                           ". All rights reserved. This program is protected by "
                           "copyright law and international treaties.";
constexpr char kPoweredByDefault[] = "Web Powered by";
constexpr char kDefaultTitle[] = "Halvoran for Windows";

// Reads a text of the ID key over the value it has (the value stays when it cannot be read).
void ReadIdString(LPCSTR name, CString& value, DWORD size) {
    // The scratch buffer keeps a failed read from touching value; c_str() ends the text at its
    // first NUL, which drops the padding.
    std::string buffer(size, '\0');
    if (ReadRegString(HKEY_LOCAL_MACHINE, HV_ID_KEY, name, buffer.data(), size))
        value = buffer.c_str();
}

// Text `id` over `value` when the text library has it.
void LoadTextOver(UINT id, CString& value, int size) {
    std::string buffer(static_cast<size_t>(size), '\0');
    // Only a positive result replaces the text, so the default the caller put in value survives
    // otherwise.
    if (LoadPanelText(id, buffer.data(), size) > 0) value = buffer.c_str();
}

}  // namespace

IMPLEMENT_DYNAMIC(CAboutPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CAboutPage, CPropertyPage)
ON_WM_PAINT()
END_MESSAGE_MAP()

CAboutPage::CAboutPage() : CPropertyPage(IDD) {
    m_strNotice = kNotice;
    m_strPoweredBy = kPoweredByDefault;
}

// Carries the four plain texts only. The title and the links are set by hand in OnInitDialog,
// because they also need a bold font or a subclassed control.
void CAboutPage::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Text(dx, kCompany, m_strCompany);
    DDX_Text(dx, kVersion, m_strVersion);
    DDX_Text(dx, kNoticeText, m_strNotice);
    DDX_Text(dx, kPoweredBy, m_strPoweredBy);
}

BOOL CAboutPage::OnInitDialog() {
    char version[20] = {};
    LoadPanelText(4400, version, sizeof version);
    // The two parts are joined without a separator, so any space between them has to come from
    // text 4400.
    m_strVersion = CString(version) + HV_PANEL_VERSION;
    DWORD coBrand = 1;
    ReadRegDword(HKEY_LOCAL_MACHINE, HV_ID_KEY, "CoBrand", &coBrand);
    // Defaults go in before the ID key is read, because ReadIdString leaves a value alone when it
    // cannot be read.
    m_strCompany = HVPANEL_COMPANY_NAME;
    m_companyLink.m_link = kMakerUrl;
    m_strProductTitle = kDefaultTitle;
    ReadIdString("CompanyName", m_strCompany, 256);
    char product[256] = {};
    // Only a name from the registry gets a space and text 4789 appended; the default title is
    // already complete.
    if (ReadRegString(HKEY_LOCAL_MACHINE, HV_ID_KEY, "ProductName", product, sizeof product))
        m_strProductTitle = CString(product) + " " + PanelText(4789);

    ReadIdString("LogoPath", m_strLogoPath, MAX_PATH);
    // An empty path skips the file attempt, and a file that fails to load falls back to the
    // built-in bitmap as well.
    if (m_strLogoPath.IsEmpty() || !m_logo.LoadFromFile(m_strLogoPath))
        m_logo.LoadFromResource(kLogoBitmap, AfxGetResourceHandle());

    LoadTextOver(4783, m_strPoweredBy, 256);
    ReadIdString("CompanyURL", m_companyLink.m_link, MAX_PATH);

    if (coBrand == 0) {
        // The page ends a little below the frame; the partner's parts go.
        CWnd* frame = GetDlgItem(kFrame);
        if (frame != nullptr) {
            RECT page, framed;
            ::GetWindowRect(m_hWnd, &page);
            ::GetWindowRect(frame->m_hWnd, &framed);
            // Only y matters here: with the frame's lower edge at client y 200, the page becomes
            // 215 high and keeps its width.
            POINT bottom{framed.left, framed.bottom};
            ::ScreenToClient(m_hWnd, &bottom);
            ::SetWindowPos(m_hWnd, 0, 0, 0, page.right - page.left, bottom.y + 15,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // Runs even when the frame was not found, so hiding does not depend on the resizing above.
        for (int control : {kPoweredBy, kFrame, kSecondLink}) HideControl(this, control);
    }

    // The base call fills the controls through DoDataExchange, so the exchanged strings must have
    // their final values by now.
    CPropertyPage::OnInitDialog();

    SetDlgItemText(kCompanyLink, m_companyLink.m_link);
    m_companyLink.SubclassDlgItem(kCompanyLink, this);
    // The same string serves as the visible text and the link target, so the two cannot differ.
    CString second = kSecondUrl;
    LoadTextOver(4784, second, 256);
    SetDlgItemText(kSecondLink, second);
    m_secondLink.m_link = second;
    m_secondLink.SubclassDlgItem(kSecondLink, this);

    if (CWnd* title = GetDlgItem(kTitle)) {
        HFONT shown = static_cast<HFONT>(title->SendMessage(WM_GETFONT));
        // WM_GETFONT answers 0 for a control that uses the system font, so a stock font stands in
        // as the pattern.
        if (shown == 0) shown = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        LOGFONTA logical{};
        ::GetObjectA(shown, sizeof logical, &logical);
        // Changing just the weight of the copied description keeps the face and size of the
        // dialog's font.
        logical.lfWeight = FW_BOLD;
        // WM_SETFONT does not hand over ownership. The font is a member so that it outlives this
        // method while the control still draws with it.
        if (m_boldFont.CreateFontIndirect(&logical))
            title->SendMessage(WM_SETFONT, static_cast<WPARAM>(m_boldFont.m_hObject), TRUE);
        title->SetWindowText(m_strProductTitle);
    }
    return TRUE;
}

void CAboutPage::OnPaint() {
    PAINTSTRUCT paint;
    // BeginPaint also validates the update region; without the pair, Windows would keep sending
    // WM_PAINT.
    HDC dc = BeginPaint(m_hWnd, &paint);
    const RECT at{kLogoAt.x, kLogoAt.y, -1, -1};
    m_logo.Draw(CDC::FromHandle(dc), &at, nullptr, TRUE, &m_logo.m_palette, FALSE);
    EndPaint(m_hWnd, &paint);
}
