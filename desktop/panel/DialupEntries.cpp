// The dial-up phonebook entries and the two dialogs their making shows.
#include "DialupEntries.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PageControls.h"
#include "PanelRegistry.h"

// Builds two RAS phonebook entries from the values of the Dialup key and a modem picked in a
// dialog. CreateDialupEntries checks the names, lists the modems, asks for one, fills a single
// RASENTRYA and stores it twice, with the phone number changed in between. RAS is reached through
// the table g_ras points to, which SetDialupRasCalls can swap beforehand. Leaving before the first
// store writes nothing to the phonebook.
static_assert(sizeof(RASENTRYA) == 2088, "the entry record ends with dwVpnStrategy");
static_assert(sizeof(RASDEVINFOA) == 152);

namespace {

// The modem-lights option as the client's phonebook entries carry it.
constexpr DWORD kModemLights = 0x4000;

// Controls of template 264 and 273.
constexpr int kModemList = 1117;
constexpr int kEntryNameShown = 1226;
constexpr int kNoModemText = 1289;

const DialupRasCalls kHostRas = {host::ras::RasEnumDevicesA, host::ras::RasSetEntryPropertiesA,
                                 host::ras::RasGetErrorStringA};
const DialupRasCalls* g_ras = &kHostRas;

// The names of RAS's devices of type "modem", in RAS's order. A RAS error is written to the
// standard output and gives no modem.
void ListModems(CStringArray& modems) {
    DWORD size = 0, count = 0;
    // This call passes no buffer and only asks for the number of devices, so
    // ERROR_BUFFER_TOO_SMALL is an expected answer. The second call's result then replaces it in
    // rc.
    DWORD rc = g_ras->enumDevices(nullptr, &size, &count);
    std::vector<RASDEVINFOA> devices;
    if ((rc == 0 || rc == ERROR_BUFFER_TOO_SMALL) && count > 0) {
        devices.resize(count);
        // RAS reads the record size from the first element to learn which layout the caller uses.
        devices[0].dwSize = sizeof(RASDEVINFOA);
        size = static_cast<DWORD>(devices.size() * sizeof(RASDEVINFOA));
        rc = g_ras->enumDevices(devices.data(), &size, &count);
        // The number of devices can grow between the calls. With 2 records allocated and 3
        // reported, count is cut to 2.
        if (count > devices.size()) count = static_cast<DWORD>(devices.size());
    }
    if (rc != 0) {
        char text[256] = {};
        if (g_ras->getErrorString(rc, text, sizeof text) != 0)
            std::snprintf(text, sizeof text, "Unidentified Error\n");
        std::printf("Error (%d): %s\n", static_cast<int>(rc), text);
        std::fflush(stdout);
        return;
    }
    for (DWORD i = 0; i < count && i < devices.size(); ++i) {
        RASDEVINFOA& device = devices[i];
        // Ends both texts inside their arrays before they are used as strings, whatever was filled
        // in.
        device.szDeviceType[sizeof device.szDeviceType - 1] = '\0';
        device.szDeviceName[sizeof device.szDeviceName - 1] = '\0';
        if (_stricmp(device.szDeviceType, "MODEM") == 0) modems.Add(device.szDeviceName);
    }
}

DWORD ReadDialupDword(LPCSTR name) {
    DWORD value = 0;
    ReadRegDword(HKEY_LOCAL_MACHINE, HV_DIALUP_KEY, name, &value);
    return value;
}

// A text of the Dialup key into `buffer`; empty when it cannot be read within the size.
void ReadDialupString(LPCSTR name, char* buffer, DWORD size) {
    if (!ReadRegString(HKEY_LOCAL_MACHINE, HV_DIALUP_KEY, name, buffer, size)) buffer[0] = '\0';
}

// The four name-server addresses; RASEO_SpecificNameServers when one of them parsed.
void FillNameServers(RASENTRYA& entry) {
    struct Server {
        LPCSTR name;
        RASIPADDR* field;
    };
    const Server servers[] = {{"PrimaryDNS", &entry.ipaddrDns},
                              {"SecondaryDNS", &entry.ipaddrDnsAlt},
                              {"PrimaryWINS", &entry.ipaddrWins},
                              {"SecondaryWINS", &entry.ipaddrWinsAlt}};
    char texts[4][256];
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        ReadDialupString(servers[i].name, texts[i], sizeof texts[i]);
        any |= texts[i][0] != '\0';
    }
    if (!any) return;
    for (int i = 0; i < 4; ++i)
        if (ParseNameServerAddress(texts[i], *servers[i].field))
            entry.dwfOptions |= RASEO_SpecificNameServers;
}

}  // namespace

void SetDialupRasCalls(const DialupRasCalls* calls) {
    // Keeps the pointer, not a copy, so the table must stay alive until another takes its place.
    g_ras = calls != nullptr ? calls : &kHostRas;
}

bool ParseNameServerAddress(const char* text, RASIPADDR& address) {
    if (text == nullptr) return false;
    BYTE parts[4];
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *p++ != '.') return false;
        int value = 0, digits = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            // Stopping at the fourth digit keeps value at 999 or less, so the sum below cannot
            // overflow.
            if (++digits > 3) return false;
            value = value * 10 + (*p - '0');
        }
        if (digits == 0 || value > 255) return false;
        parts[part] = static_cast<BYTE>(value);
    }
    if (*p != '\0') return false;
    address = RASIPADDR{parts[0], parts[1], parts[2], parts[3]};
    return true;
}

BOOL CreateDialupEntries(CWnd* parent) {
    // Both names must fit one RAS entry name; a name that leaves no room for the longer suffix
    // makes no entry at all, nor does one too long to be read (it would read as empty).
    char entryName[256] = {};
    if (RegStringSize(HKEY_LOCAL_MACHINE, HV_DIALUP_KEY, "EntryName") > sizeof entryName)
        return FALSE;
    ReadDialupString("EntryName", entryName, sizeof entryName);
    const std::string localName = std::string(entryName) + "-Local";
    const std::string roamingName = std::string(entryName) + "-Roaming";
    // The suffix -Roaming has eight characters and -Local six, so this one length test covers both
    // names.
    if (roamingName.size() > RAS_MaxEntryName) return FALSE;

    CStringArray modems;
    ListModems(modems);
    // ListModems also leaves the list empty after a RAS error, so that case shows the same dialog.
    if (modems.IsEmpty()) {
        CNoModemDlg noModem(parent);
        noModem.DoModal();
        return FALSE;
    }
    CModemSelectDlg choice(modems, entryName, parent);
    if (choice.DoModal() != IDOK) return FALSE;

    RASENTRYA entry;
    // Fields not set below, among them name servers without a valid text, must reach RAS as 0.
    std::memset(&entry, 0, sizeof entry);
    entry.dwSize = sizeof entry;
    entry.dwfOptions = kModemLights;
    if (ReadDialupDword("UseIpHeaderCompression")) entry.dwfOptions |= RASEO_IpHeaderCompression;
    if (ReadDialupDword("EnableCompression")) entry.dwfOptions |= RASEO_SwCompression;
    if (ReadDialupDword("LogOnToNetwork")) entry.dwfOptions |= RASEO_NetworkLogon;
    if (ReadDialupDword("UseDefaultGateway")) entry.dwfOptions |= RASEO_RemoteDefaultGateway;
    if (ReadDialupDword("RequireEncryptedPassword")) entry.dwfOptions |= RASEO_RequireEncryptedPw;
    if (ReadDialupDword("RequireDataEncryption")) entry.dwfOptions |= RASEO_RequireDataEncryption;
    // Has its own buffer because the record has one number field, which must still hold the local
    // number at the first store.
    char roamingPhone[RAS_MaxPhoneNumber + 1];
    ReadDialupString("LocalPhone", entry.szLocalPhoneNumber, sizeof entry.szLocalPhoneNumber);
    ReadDialupString("RoamingPhone", roamingPhone, sizeof roamingPhone);
    FillNameServers(entry);
    entry.dwfNetProtocols = RASNP_Ip;
    entry.dwFramingProtocol = RASFP_Ppp;
    std::snprintf(entry.szDeviceType, sizeof entry.szDeviceType, "%s", RASDT_Modem);
    std::snprintf(entry.szDeviceName, sizeof entry.szDeviceName, "%s",
                  static_cast<LPCSTR>(choice.m_strModem));

    if (g_ras->setEntryProperties(nullptr, localName.c_str(), &entry, sizeof entry, nullptr, 0) !=
        0)
        return FALSE;
    // Both arrays hold RAS_MaxPhoneNumber + 1 bytes, so the sizes match. The rest of the record is
    // reused, so the two entries differ only in name and number.
    std::memcpy(entry.szLocalPhoneNumber, roamingPhone, sizeof roamingPhone);
    return g_ras->setEntryProperties(nullptr, roamingName.c_str(), &entry, sizeof entry, nullptr,
                                     0) == 0
               ? TRUE
               : FALSE;
}

// The modem choice.

IMPLEMENT_DYNAMIC(CModemSelectDlg, CDialog)

BEGIN_MESSAGE_MAP(CModemSelectDlg, CDialog)
ON_CBN_DBLCLK(kModemList, OnListDoubleClick)
END_MESSAGE_MAP()

CModemSelectDlg::CModemSelectDlg(const CStringArray& modems, const CString& entryName, CWnd* parent)
    : CDialog(IDD, parent), m_strEntryName(entryName) {
    // Copies the names, so the dialog does not depend on the caller's array.
    m_modems.Append(modems);
}

BOOL CModemSelectDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(PanelText(4595));
    SetControlText(this, 1277, 4596);
    SetControlText(this, 1279, 4597);
    SetControlText(this, 1278, 4598);
    SetControlText(this, IDOK, 4543);
    SetControlText(this, IDCANCEL, 4555);
    SetDlgItemText(kEntryNameShown, m_strEntryName);
    m_list.SubclassDlgItem(kModemList, this);
    // The handle stays 0 when the control could not be subclassed; OnOK makes the same test before
    // it touches the list.
    if (m_list.m_hWnd != 0) {
        for (int i = 0; i < m_modems.GetSize(); ++i) m_list.AddString(m_modems.GetAt(i));
        m_list.SetCurSel(0);
    }
    ::SetForegroundWindow(m_hWnd);
    return TRUE;
}

void CModemSelectDlg::OnOK() {
    const int selected = m_list.m_hWnd != 0 ? m_list.GetCurSel() : CB_ERR;
    // Reads the text from the list instead of indexing m_modems, so the choice holds even if the
    // control orders its items differently. It has to come before EndDialog, as
    // CreateDialupEntries uses m_strModem once DoModal returns.
    if (selected != CB_ERR) m_list.GetLBText(selected, m_strModem);
    EndDialog(IDOK);
}

// A combo box sends this notification only in its simple style, where the list is always open.
void CModemSelectDlg::OnListDoubleClick() {
    OnOK();
}

// No modem.

IMPLEMENT_DYNAMIC(CNoModemDlg, CDialog)

CNoModemDlg::CNoModemDlg(CWnd* parent) : CDialog(IDD, parent) {}

BOOL CNoModemDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetControlText(this, kNoModemText, 4623);
    SetControlText(this, IDOK, 4543);
    return TRUE;
}
