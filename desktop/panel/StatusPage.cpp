// The status page and the facts it shows.
#include "StatusPage.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "MachineId.h"
#include "PageControls.h"
#include "PanelState.h"
#include "ShareAPI.h"
#include "host/winsock.h"

namespace {

// One row per mode: the name goes to the debugger output, the text number to the page.
struct OpMode {
    const char* name;
    UINT text;
};

// The EOM_ values 0 to 4, in order.
constexpr OpMode kOpModes[] = {{"EOM_BYPASS_DISCONNECT", 4443},
                               {"EOM_DATA_OPTIMIZED", 4444},
                               {"EOM_FULLY_OPTIMIZED", 4445},
                               {"EOM_BYPASS_CONNECTED", 4446},
                               {"EOM_LAN_CONNECTED", 4447}};

}  // namespace

LPCSTR GetOpModeStr() {
    static char text[50];
    const int mode = CShareAPI::GetOperatingMode();
    // Starts as unknown and is replaced only for a mode inside the table: mode 1 shows text 4444,
    // while 5, the answer without HVShare, or a negative mode keeps text 4448.
    OpMode shown{"unknown", 4448};
    if (mode >= 0 && mode < static_cast<int>(std::size(kOpModes))) shown = kOpModes[mode];
    char line[64];
    std::snprintf(line, sizeof line, "GetOpModeStr = %s\n", shown.name);
    OutputDebugStringA(line);
    LoadPanelText(shown.text, text, sizeof text);
    return text;
}

bool GetLocalAddress(CString& address) {
    // Two look-ups: the first turns "localhost" into the name the resolver holds for it, the
    // second turns that name into addresses. `address` is left untouched on failure.
    const ws::hostent* local = ws::gethostbyname("localhost");
    if (local == nullptr || local->h_name == nullptr) return false;
    // The result lives in storage that the next look-up reuses.
    CString name = local->h_name;
    const ws::hostent* host = ws::gethostbyname(name);
    if (host == nullptr || host->h_addr_list == nullptr || host->h_addr_list[0] == nullptr)
        return false;
    // Read as unsigned so that a byte of 200 prints as 200 and is not sign-extended. Four bytes
    // are read, the length of an IPv4 address.
    const auto* bytes = reinterpret_cast<const unsigned char*>(host->h_addr_list[0]);
    address.Format("%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

IMPLEMENT_DYNAMIC(CStatusPage, CPropertyPage)

CStatusPage::CStatusPage() : CPropertyPage(IDD) {}

void CStatusPage::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Text(dx, 1197, m_str1197);
    DDX_Text(dx, 1196, m_str1196);
    DDX_Text(dx, 1195, m_strAddress);
    DDX_Text(dx, 1193, m_strClientId);
    DDX_Text(dx, 1201, m_str1201);
    DDX_Text(dx, 1202, m_str1202);
    DDX_Text(dx, 1203, m_str1203);
    DDX_Text(dx, 1198, m_str1198);
    DDX_Text(dx, 1194, m_strOpMode);
    DDX_Text(dx, 1199, m_str1199);
    DDX_Text(dx, 1200, m_str1200);
    DDX_Text(dx, 1246, m_str1246);
}

BOOL CStatusPage::OnInitDialog() {
    // The base call fills the controls from the still empty members, so every text below must be
    // set after it. The texts go straight to the controls; a later UpdateData(FALSE) would
    // overwrite them with whatever the members hold.
    CPropertyPage::OnInitDialog();
    OutputDebugStringA("after CPropertyPage::OnInitDialog\r\n");
    SetPageTitle(this, 4706);
    SetControlText(this, 1327, 4707);
    // Twelve captions in step: controls 1332 to 1343 get texts 4708 to 4719.
    for (int i = 0; i < 12; ++i) SetControlText(this, 1332 + i, 4708 + i, 64);
    const CString unknown = PanelText(4449, 20);

    char* id = GetClientIdString();
    // Cuts the identifier to 16 characters in place. The buffer belongs to this function, which
    // frees it once the control has its text.
    if (std::strlen(id) > 16) id[16] = 0;
    SetDlgItemText(1193, id);
    delete[] id;

    OutputDebugStringA("before GetOpModeStr\r\n");
    SetDlgItemText(1194, GetOpModeStr());

    CString address;
    if (GetLocalAddress(address)) {
        SetDlgItemText(1195, address);
    } else {
        // Text 4450 stands in for the address when either look-up fails.
        SetControlText(this, 1195, 4450);
    }
    for (int control : {1196, 1197, 1198, 1200}) SetDlgItemText(control, unknown);
    SetControlText(this, 1201, 4456);
    SetControlText(this, 1202, 4456);
    // The same text that GetOpModeStr uses for an unknown mode.
    SetControlText(this, 1246, 4448);
    SetDlgItemText(1203, unknown);
    return TRUE;
}
