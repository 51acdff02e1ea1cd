// The configuration page and the provisioning import.
#include "ConfigPage.h"

#include <cctype>
#include <cstring>
#include <optional>
#include <vector>

#include "Branding.h"
#include "DialupEntries.h"
#include "PageControls.h"
#include "PanelRegistry.h"
#include "PanelState.h"
#include "ServerKeyDlg.h"
#include "SettingDlg.h"

namespace {

// Controls of template 268.
constexpr int kReimport = 1215;
constexpr int kImport = 1216;

// The one section of a provisioning file that counts (its name matched ignoring case).
constexpr char kSection[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvoran\\Client\\hvclient";
// Every text of the file is read into a buffer of this many characters.
constexpr DWORD kTextSize = 1200;

BOOL (*g_fileDialog)(LPOPENFILENAMEA) = GetOpenFileNameA;

// Whether the number that starts the text (a sign, then digits) fits 32 bits, signed or not.
bool FitsIn32Bits(const char* text) {
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    unsigned long long magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        magnitude = magnitude * 10 + static_cast<unsigned>(*text - '0');
        if (magnitude > (negative ? 0x80000000ull : 0xFFFFFFFFull)) return false;
    }
    return true;
}

// One provisioning file's section.
class Provisioning {
public:
    explicit Provisioning(LPCSTR path) : path_(path) {}

    // Whether the file has the section, its name in any case.
    bool HasSection() const {
        // The list grows until every name fits, so that a long file's later sections count.
        std::vector<char> names(4096);
        for (;;) {
            const DWORD size = static_cast<DWORD>(names.size());
            const DWORD n = GetPrivateProfileSectionNamesA(names.data(), size, path_);
            if (size < 2 || n != size - 2 || names.size() >= (64u << 20)) break;
            names.assign(names.size() * 2, '\0');
        }
        names.back() = '\0';
        for (const char* name = names.data(); *name != '\0'; name += std::strlen(name) + 1)
            if (_stricmp(name, kSection) == 0) return true;
        return false;
    }
    CString Text(LPCSTR key, LPCSTR byDefault) const {
        char text[kTextSize] = {};
        GetPrivateProfileStringA(kSection, key, byDefault, text, kTextSize, path_);
        return CString(text);
    }
    // A number as the profile functions read it, or `byDefault` when the key is absent; none
    // when its digits do not fit 32 bits (the profile functions would wrap them) or the number
    // lies outside lowest..highest.
    std::optional<DWORD> Number(LPCSTR key, DWORD byDefault, DWORD lowest = 0,
                                DWORD highest = 0xFFFFFFFF) const {
        char text[kTextSize] = {};
        const DWORD n = GetPrivateProfileStringA(kSection, key, "\x01", text, kTextSize, path_);
        if (n == 1 && text[0] == '\x01') return byDefault;
        if (!FitsIn32Bits(text)) return std::nullopt;
        const DWORD value =
            GetPrivateProfileIntA(kSection, key, static_cast<INT>(byDefault), path_);
        if (value < lowest || value > highest) return std::nullopt;
        return value;
    }

private:
    LPCSTR path_;
};

// The file's text when replacing; otherwise the current one, or the file's when there is none.
void ChooseString(CString& current, const CString& fromFile, bool replace) {
    if (replace || current.IsEmpty()) current = fromFile;
}

// A login server's name: 6 to 20 letters and digits.
bool IsLoginServerName(const CString& name) {
    if (name.GetLength() < 6 || name.GetLength() > 20) return false;
    for (int i = 0; i < name.GetLength(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

void ImportServerValues(const Provisioning& file, CSettingDlg& sheet) {
    CProtocolPage& server = sheet.m_protocolPage;
    const CString login = file.Text("LoginServer", server.m_strLoginServer);
    if (IsLoginServerName(login)) server.m_strLoginServer = login;
    CSecurityPage& security = sheet.m_securityPage;
    const CString key = file.Text("LoginServerKey", security.m_strLoginServerKey);
    WORD groups[8];
    if (ParseServerKey(key, groups)) security.m_strLoginServerKey = key;
    const struct {
        LPCSTR key;
        CString& member;
    } names[] = {{"ServerDNSName", server.m_strServerDNSName},
                 {"ServerWINSName", server.m_strServerWINSName},
                 {"ServerLastIP", server.m_strServerLastIP}};
    for (const auto& name : names) {
        const CString text = file.Text(name.key, name.member);
        if (!text.IsEmpty()) name.member = text;
    }
}

void ImportProxyValues(const Provisioning& file, CProxyPage& proxy, bool replace) {
    const auto useProxy = file.Number("UseProxy", static_cast<DWORD>(proxy.m_nUseProxy));
    if (replace && useProxy) proxy.m_nUseProxy = static_cast<int>(*useProxy);
    const CString host = file.Text("ProxyHostName", proxy.m_strProxyHostName);
    if (!host.IsEmpty()) ChooseString(proxy.m_strProxyHostName, host, replace);
    const auto port = file.Number("ProxyPort", proxy.m_nProxyPort, 1, 65535);
    if (port && replace) proxy.m_nProxyPort = *port;
    const CString exclusion = file.Text("ProxyExclusion", proxy.m_strProxyExclusion);
    if (exclusion.IsEmpty())
        proxy.m_strProxyExclusion.Empty();
    else
        ChooseString(proxy.m_strProxyExclusion, exclusion, replace);
}

void ImportMailValues(const Provisioning& file, CMailPage& mail, bool replace) {
    const CString pop3 = file.Text("MailPop3Server", mail.m_strMailPop3Server);
    if (!pop3.IsEmpty()) ChooseString(mail.m_strMailPop3Server, pop3, replace);
    const CString smtp = file.Text("MailSmtpServer", mail.m_strMailSmtpServer);
    if (!smtp.IsEmpty()) ChooseString(mail.m_strMailSmtpServer, smtp, replace);
}

// The values that go to the registry at once; a write that fails is passed over.
void ImportRegistryValues(const Provisioning& file, CDiagPage& diag) {
    // A number refused is written as its default, as an absent one is.
    WriteClientDword("ServerPort", file.Number("ServerPort", 8010, 1, 65535).value_or(8010));
    for (LPCSTR name : {"EntryName", "LocalPhone", "RoamingPhone"})
        WriteRegString(HKEY_LOCAL_MACHINE, HV_DIALUP_KEY, name, file.Text(name, ""));
    for (LPCSTR name : {"LogOnToNetwork", "EnableCompression", "RequireEncryptedPassword",
                        "RequireDataEncryption"})
        WriteRegDword(HKEY_LOCAL_MACHINE, HV_DIALUP_KEY, name, file.Number(name, 0).value_or(0));
    for (LPCSTR name : {"PrimaryDNS", "SecondaryDNS", "PrimaryWINS", "SecondaryWINS"})
        WriteRegString(HKEY_LOCAL_MACHINE, HV_DIALUP_KEY, name, file.Text(name, ""));
    for (LPCSTR name : {"UseIpHeaderCompression", "UseDefaultGateway"})
        WriteRegDword(HKEY_LOCAL_MACHINE, HV_DIALUP_KEY, name, file.Number(name, 0).value_or(0));

    diag.m_strDiagMobileGateway = file.Text("MobileGateway", diag.m_strDiagMobileGateway);
    WriteClientString("DiagMobileGateway", diag.m_strDiagMobileGateway);
    diag.m_strDiagLanGateway = file.Text("LanGateway", diag.m_strDiagLanGateway);
    WriteClientString("DiagLanGateway", diag.m_strDiagLanGateway);

    for (LPCSTR name : {"MailFilterEnabled", "MailFilterNoAttachments", "MailFilterSizeKBytes",
                        "MailFilterLineCount", "ImageEnableCompression"})
        WriteClientDword(name, file.Number(name, 0).value_or(0));
    static const char* const kQualities[] = {"Full", "Low", "Med", "High"};
    const auto quality = file.Number("ImageQuality", 0, 0, 3);
    if (quality) WriteClientString("ImageQuality", kQualities[*quality]);
}

// The dialog texts, loaded the first time an import asks for a file and kept for the process.
struct FileDialogTexts {
    // The filter's description and pattern pairs, each part ending in a NUL, and one more NUL
    // after the last (the text holds at most 127 characters).
    char filter[129] = {};
    char fileName[32] = {};
    char defaultExtension[4] = {};
    char title[128] = {};
};

const FileDialogTexts& DialogTexts() {
    static const FileDialogTexts texts = [] {
        FileDialogTexts t;
        LoadPanelText(2309, t.filter, 128);
        for (char& c : t.filter)
            if (c == '\r') c = '\0';
        LoadPanelText(2310, t.fileName, sizeof t.fileName);
        LoadPanelText(2311, t.defaultExtension, sizeof t.defaultExtension);
        LoadPanelText(2312, t.title, sizeof t.title);
        return t;
    }();
    return texts;
}

// Whether the path names a file (not a folder) that is there.
bool FileIsThere(LPCSTR path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

int LoadSettingsFromIni(CSettingDlg* sheet, LPCSTR path, BOOL force) {
    OutputDebugStringA("LoadSettingsFromIni\n");
    // The addresses the client remembers for its server are stale whatever the file holds.
    WriteClientString("ServerLastIP", "");
    WriteClientString("ServerAltIP", "");
    WriteClientString("LoginServerLast", "");
    if (sheet == nullptr || path == nullptr) return 0;

    const Provisioning file(path);
    if (!file.HasSection()) return 0;
    const bool replaceProxy = force || file.Number("ProxyInherit", 0).value_or(0) == 0;
    const bool replaceMail = force || file.Number("MailInherit", 0).value_or(0) == 0;

    ImportServerValues(file, *sheet);
    ImportProxyValues(file, sheet->m_proxyPage, replaceProxy);
    ImportMailValues(file, sheet->m_mailPage, replaceMail);
    ImportRegistryValues(file, sheet->m_diagPage);

    for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{
             &sheet->m_protocolPage, &sheet->m_proxyPage, &sheet->m_mailPage,
             &sheet->m_securityPage, &sheet->m_diagPage})
        if (page->GetSafeHwnd() != 0) page->UpdateData(FALSE);

    DWORD operatorConfig = 0;
    ReadClientDword("OperatorConfig", &operatorConfig);
    if (!(operatorConfig & 0x11)) CreateDialupEntries(sheet->GetSafeHwnd() != 0 ? sheet : nullptr);

    WriteClientString("LoadedIniPath", path);
    return 1;
}

void ImportSettingsFromFile(CSettingDlg* sheet) {
    if (PanelMessageBoxId(2209, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    const FileDialogTexts& texts = DialogTexts();
    char path[MAX_PATH] = {};
    std::strncpy(path, texts.fileName, sizeof path - 1);
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = sheet != nullptr ? sheet->GetSafeHwnd() : 0;
    dialog.lpstrFilter = texts.filter;
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof path;
    dialog.lpstrDefExt = texts.defaultExtension;
    dialog.lpstrTitle = texts.title;
    dialog.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                   OFN_FILEMUSTEXIST;
    if (!g_fileDialog(&dialog)) return;

    CWaitCursor wait;
    if (!FileIsThere(path))
        PanelMessageBoxId(2017, MB_ICONEXCLAMATION);
    else if (!LoadSettingsFromIni(sheet, path, FALSE))
        PanelMessageBoxId(2018, MB_ICONEXCLAMATION);
}

void SetImportFileDialog(BOOL (*dialog)(LPOPENFILENAMEA)) {
    g_fileDialog = dialog != nullptr ? dialog : GetOpenFileNameA;
}

// The page.

IMPLEMENT_DYNAMIC(CConfigPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CConfigPage, CPropertyPage)
ON_BN_CLICKED(kReimport, OnReimport)
ON_BN_CLICKED(kImport, OnImport)
END_MESSAGE_MAP()

CConfigPage::CConfigPage() : CPropertyPage(IDD) {}

BOOL CConfigPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    SetPageTitle(this, 4634);
    SetControlText(this, 1295, 4635);
    SetControlText(this, 1296, 4636);
    SetControlText(this, kReimport, 4637);
    SetControlText(this, 1297, 4638);
    SetBrandedControlText(this, 1298, 4639);
    SetControlText(this, kImport, 4640);
    return TRUE;
}

void CConfigPage::OnReimport() {
    CString path;
    if (m_pSheet == nullptr || !ReadClientString("InstallIniPath", path) || path.IsEmpty()) return;
    LoadSettingsFromIni(m_pSheet, path, TRUE);
}

void CConfigPage::OnImport() {
    if (m_pSheet != nullptr) ImportSettingsFromFile(m_pSheet);
}
