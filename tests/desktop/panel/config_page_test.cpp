// The configuration page and the import of a settings file: what a file as administrators write
// it puts into the sheet's pages and the registry, the rules by which a value is taken, a file
// without the section, bad files, and the page's buttons and the sheet's import command.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ConfigPage.h"
#include "DialupEntries.h"
#include "sheet_fixture.h"
#include "when_up.h"

namespace {

using namespace panel_testing;

constexpr const char* kClient = "SOFTWARE\\Halvoran\\Client\\hvclient";
constexpr const char* kDialup = "SOFTWARE\\Halvoran\\Client\\Dialup";
constexpr const char* kSection = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvoran\\Client\\hvclient]";
constexpr const char* kKey = "0123-4567-89ab-cdef-0123-4567-89AB-CDEF";

// RAS as the import meets it: how often it was asked for its modems (it has none).
int g_modemLists = 0;
DWORD NoModems(LPRASDEVINFOA, LPDWORD size, LPDWORD count) {
    ++g_modemLists;
    *size = 0;
    *count = 0;
    return 0;
}
DWORD NoEntry(LPCSTR, LPCSTR, LPRASENTRYA, DWORD, LPBYTE, DWORD) {
    ADD_FAILURE() << "an entry was made without a modem";
    return 1;
}
DWORD NoText(UINT, LPSTR, DWORD) {
    return 1;
}
const DialupRasCalls kStubRas = {NoModems, NoEntry, NoText};

// A value as "sz:text", "dw:number", another type's number, or "absent".
std::string Shown(const char* key, const char* name) {
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto values = Values(key);
    const auto at = values.find(lower);
    if (at == values.end()) return "absent";
    const auto& [type, bytes] = at->second;
    if (type == REG_SZ) {
        std::string text(bytes.begin(), bytes.end());
        if (!text.empty() && text.back() == '\0') text.pop_back();
        return "sz:" + text;
    }
    if (type == REG_DWORD && bytes.size() == 4) {
        DWORD value = 0;
        std::memcpy(&value, bytes.data(), 4);
        return "dw:" + std::to_string(value);
    }
    return "type " + std::to_string(type);
}

class ConfigImportTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        SetDialupRasCalls(&kStubRas);
        g_modemLists = 0;
        fs::create_directories(Fs("C/Provision"));
        SetDword(u"OperatorConfig", 0x10);
        // What the pages load before the import.
        SetString(u"LoginServer", u"Original1");
        SetString(u"LoginServerKey", u"1111-2222-3333-4444-5555-6666-7777-8888");
        SetString(u"ServerDNSName", u"old.example.net");
        SetString(u"ServerLastIP", u"10.0.0.9");
        SetString(u"ServerAltIP", u"10.0.0.8");
        SetString(u"LoginServerLast", u"lastlogin1");
        SetDword(u"UseProxy", 0);
        SetString(u"ProxyHostName", u"cur.example.net");
        SetDword(u"ProxyPort", 8080);
        SetString(u"ProxyExclusion", u"*.corp");
        SetString(u"MailSmtpServer", u"smtp.cur.example.net");
        SetString(u"DiagLanGateway", u"10.0.0.1");
        SetString(u"ImageQuality", u"Low");
    }
    void TearDown() override {
        SetDialupRasCalls(nullptr);
        SetImportFileDialog(nullptr);
        PanelTest::TearDown();
    }

    // Writes C:\Provision\<name> with these bytes; its device path.
    std::string File(const std::string& name, const std::string& bytes) {
        std::ofstream(Fs("C/Provision/" + name), std::ios::binary) << bytes;
        return "C:\\Provision\\" + name;
    }
    // The section's lines under its header, as an INI file.
    std::string SectionFile(const std::string& name, const std::vector<std::string>& lines) {
        std::string bytes = std::string(kSection) + "\r\n";
        for (const std::string& line : lines) bytes += line + "\r\n";
        return File(name, bytes);
    }
    void Answers(const std::string& lines) {
        fs::remove(Device() / "run" / "answers.pos");
        SetAnswers(lines);
    }
};

// A headless sheet whose pages loaded the registry.
struct LoadedSheet {
    CSettingDlg sheet{"[2307]", nullptr, 0};
    LoadedSheet() { EXPECT_TRUE(sheet.LoadAll()); }
    // A page member by its value's name.
    std::string Member(const std::string& name) const {
        const CProtocolPage& server = sheet.m_protocolPage;
        const CProxyPage& proxy = sheet.m_proxyPage;
        if (name == "LoginServer") return std::string(server.m_strLoginServer);
        if (name == "LoginServerKey") return std::string(sheet.m_securityPage.m_strLoginServerKey);
        if (name == "ServerDNSName") return std::string(server.m_strServerDNSName);
        if (name == "ServerWINSName") return std::string(server.m_strServerWINSName);
        if (name == "ServerLastIP") return std::string(server.m_strServerLastIP);
        if (name == "UseProxy") return std::to_string(proxy.m_nUseProxy);
        if (name == "ProxyHostName") return std::string(proxy.m_strProxyHostName);
        if (name == "ProxyPort") return std::to_string(proxy.m_nProxyPort);
        if (name == "ProxyExclusion") return std::string(proxy.m_strProxyExclusion);
        if (name == "MailPop3Server") return std::string(sheet.m_mailPage.m_strMailPop3Server);
        if (name == "MailSmtpServer") return std::string(sheet.m_mailPage.m_strMailSmtpServer);
        if (name == "DiagMobileGateway")
            return std::string(sheet.m_diagPage.m_strDiagMobileGateway);
        if (name == "DiagLanGateway") return std::string(sheet.m_diagPage.m_strDiagLanGateway);
        ADD_FAILURE() << "no member " << name;
        return "";
    }
};

// A file as an administrator writes it: CRLF, comments, quotes, blanks around the equals sign,
// the section's name and the keys in other case, keys repeated (the first counts), a section of
// the same keys that does not count. Every value lands where it belongs.
TEST_F(ConfigImportTest, AnAdministratorsFileLandsValueByValue) {
    const std::string path = File("carrier.ini",
                                  "; Provisioning for the test carrier\r\n"
                                  "[General]\r\n"
                                  "ServerDNSName=general.example.net\r\n"
                                  "\r\n"
                                  "[hkey_local_machine\\software\\halvoran\\client\\HVCLIENT]\r\n"
                                  "; the server\r\n"
                                  "loginserver = Login7Srv\r\n"
                                  "LOGINSERVER=Second99\r\n"
                                  "LoginServerKey=\"0123-4567-89ab-cdef-0123-4567-89AB-CDEF\"\r\n"
                                  "ServerDNSName = opt.example.net \r\n"
                                  "ServerWINSName=OPTWINS\r\n"
                                  "ServerLastIP=10.1.2.3\r\n"
                                  "UseProxy=1\r\n"
                                  "ProxyHostName=\"proxy.example.net\"\r\n"
                                  "ProxyPort=3128\r\n"
                                  "ProxyExclusion=*.local;10.*\r\n"
                                  "MailPop3Server=pop.example.net\r\n"
                                  "MailSmtpServer=smtp.example.net\r\n"
                                  "serverport=8020\r\n"
                                  "EntryName=\"Halvoran\"\r\n"
                                  "LocalPhone=5551234\r\n"
                                  "RoamingPhone=18005550100\r\n"
                                  "LogOnToNetwork=1\r\n"
                                  "EnableCompression=1\r\n"
                                  "RequireEncryptedPassword=1\r\n"
                                  "RequireDataEncryption=0\r\n"
                                  "PrimaryDNS=10.0.0.53\r\n"
                                  "SecondaryDNS=10.0.0.54\r\n"
                                  "PrimaryWINS=10.0.0.55\r\n"
                                  "SecondaryWINS=\r\n"
                                  "UseIpHeaderCompression=1\r\n"
                                  "UseDefaultGateway=1\r\n"
                                  "MobileGateway=10.9.9.1\r\n"
                                  "LanGateway=192.168.1.1\r\n"
                                  "MailFilterEnabled=1\r\n"
                                  "MailFilterNoAttachments=1\r\n"
                                  "MailFilterSizeKBytes=250\r\n"
                                  "MailFilterLineCount=40\r\n"
                                  "ImageEnableCompression=1\r\n"
                                  "ImageQuality=3\r\n"
                                  "ImageQuality=0\r\n"
                                  "[Other]\r\n"
                                  "ImageQuality=1\r\n");
    Start();
    LoadedSheet loaded;
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadSettingsFromIni(&loaded.sheet, path.c_str(), FALSE), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("LoadSettingsFromIni\n"),
              std::string::npos);

    const std::pair<const char*, const char*> members[] = {
        {"LoginServer", "Login7Srv"},           {"LoginServerKey", kKey},
        {"ServerDNSName", "opt.example.net"},   {"ServerWINSName", "OPTWINS"},
        {"ServerLastIP", "10.1.2.3"},           {"UseProxy", "1"},
        {"ProxyHostName", "proxy.example.net"}, {"ProxyPort", "3128"},
        {"ProxyExclusion", "*.local;10.*"},     {"MailPop3Server", "pop.example.net"},
        {"MailSmtpServer", "smtp.example.net"}, {"DiagMobileGateway", "10.9.9.1"},
        {"DiagLanGateway", "192.168.1.1"},
    };
    for (const auto& [name, value] : members) EXPECT_EQ(loaded.Member(name), value) << name;

    const std::pair<const char*, const char*> client[] = {
        // The page values wait for the sheet's save.
        {"LoginServer", "sz:Original1"},
        {"ServerDNSName", "sz:old.example.net"},
        {"UseProxy", "dw:0"},
        {"ProxyHostName", "sz:cur.example.net"},
        // The rest is written at once.
        {"ServerLastIP", "sz:"},
        {"ServerAltIP", "sz:"},
        {"LoginServerLast", "sz:"},
        {"ServerPort", "dw:8020"},
        {"DiagMobileGateway", "sz:10.9.9.1"},
        {"DiagLanGateway", "sz:192.168.1.1"},
        {"MailFilterEnabled", "dw:1"},
        {"MailFilterNoAttachments", "dw:1"},
        {"MailFilterSizeKBytes", "dw:250"},
        {"MailFilterLineCount", "dw:40"},
        {"ImageEnableCompression", "dw:1"},
        {"ImageQuality", "sz:High"},
        {"LoadedIniPath", "sz:C:\\Provision\\carrier.ini"},
    };
    for (const auto& [name, value] : client) EXPECT_EQ(Shown(kClient, name), value) << name;
    const std::pair<const char*, const char*> dialup[] = {
        {"EntryName", "sz:Halvoran"},       {"LocalPhone", "sz:5551234"},
        {"RoamingPhone", "sz:18005550100"}, {"LogOnToNetwork", "dw:1"},
        {"EnableCompression", "dw:1"},      {"RequireEncryptedPassword", "dw:1"},
        {"RequireDataEncryption", "dw:0"},  {"PrimaryDNS", "sz:10.0.0.53"},
        {"SecondaryDNS", "sz:10.0.0.54"},   {"PrimaryWINS", "sz:10.0.0.55"},
        {"SecondaryWINS", "sz:"},           {"UseIpHeaderCompression", "dw:1"},
        {"UseDefaultGateway", "dw:1"},
    };
    for (const auto& [name, value] : dialup) EXPECT_EQ(Shown(kDialup, name), value) << name;
    // OperatorConfig 0x10: no phonebook entries.
    EXPECT_EQ(g_modemLists, 0);
}

// Each rule by which a value of the file is taken, over the same pages: the current login
// server "Original1", key 1111-..., proxy off, "cur.example.net":8080 excluding "*.corp", no
// POP3 server, SMTP "smtp.cur.example.net", ImageQuality "Low".
TEST_F(ConfigImportTest, EachValueIsTakenByItsRule) {
    struct Row {
        std::vector<std::string> lines;
        BOOL force;
        std::vector<std::pair<std::string, std::string>> expected;  // member, or "reg:" value
    };
    const Row rows[] = {
        {{"LoginServer=abc12"}, FALSE, {{"LoginServer", "Original1"}}},
        {{"LoginServer=abc.def1"}, FALSE, {{"LoginServer", "Original1"}}},
        {{"LoginServer=abcdef"}, FALSE, {{"LoginServer", "abcdef"}}},
        {{"LoginServer=A1234567890123456789"}, FALSE, {{"LoginServer", "A1234567890123456789"}}},
        {{"LoginServer=A12345678901234567890"}, FALSE, {{"LoginServer", "Original1"}}},
        {{"LoginServer=abc def1"}, FALSE, {{"LoginServer", "Original1"}}},
        {{"LoginServerKey=1-2-3-4-5-6-7-8"},
         FALSE,
         {{"LoginServerKey", "1111-2222-3333-4444-5555-6666-7777-8888"}}},
        {{"LoginServerKey=0123.4567.89ab.cdef.0123.4567.89ab"},
         FALSE,
         {{"LoginServerKey", "1111-2222-3333-4444-5555-6666-7777-8888"}}},
        {{std::string("LoginServerKey=") + kKey}, FALSE, {{"LoginServerKey", kKey}}},
        {{"ServerDNSName=", "ServerWINSName=", "ServerLastIP="},
         FALSE,
         {{"ServerDNSName", "old.example.net"}}},
        // Inheriting keeps a configured proxy, fills an empty value, and gives way to force.
        {{"ProxyInherit=1", "UseProxy=1", "ProxyHostName=new.example.net", "ProxyPort=3128",
          "ProxyExclusion=*.new"},
         FALSE,
         {{"UseProxy", "0"},
          {"ProxyHostName", "cur.example.net"},
          {"ProxyPort", "8080"},
          {"ProxyExclusion", "*.corp"}}},
        {{"ProxyInherit=1", "UseProxy=1", "ProxyHostName=new.example.net", "ProxyPort=3128",
          "ProxyExclusion=*.new"},
         TRUE,
         {{"UseProxy", "1"},
          {"ProxyHostName", "new.example.net"},
          {"ProxyPort", "3128"},
          {"ProxyExclusion", "*.new"}}},
        {{"ProxyInherit=0", "UseProxy=1", "ProxyHostName=new.example.net"},
         FALSE,
         {{"UseProxy", "1"}, {"ProxyHostName", "new.example.net"}}},
        // Without the keys the current values stay, with the use switch too.
        {{"ProxyInherit=0"},
         FALSE,
         {{"UseProxy", "0"}, {"ProxyHostName", "cur.example.net"}, {"ProxyPort", "8080"}}},
        // An empty exclusion list clears the page's, inheriting or not.
        {{"ProxyInherit=1", "ProxyExclusion="}, FALSE, {{"ProxyExclusion", ""}}},
        {{"ProxyPort=0"}, TRUE, {{"ProxyPort", "8080"}}},
        {{"ProxyPort=65536"}, TRUE, {{"ProxyPort", "8080"}}},
        {{"ProxyPort=-1"}, TRUE, {{"ProxyPort", "8080"}}},
        {{"ProxyPort=65535"}, TRUE, {{"ProxyPort", "65535"}}},
        // Numbers past 32 bits are refused, never wrapped into range: the value kept, or the
        // default of a value always written.
        {{"ProxyPort=4294967376"}, TRUE, {{"ProxyPort", "8080"}}},
        {{"UseProxy=4294967297"}, TRUE, {{"UseProxy", "0"}}},
        {{"ServerPort=18446744073709553626"}, FALSE, {{"reg:ServerPort", "dw:8010"}}},
        {{"ServerPort=70000"}, FALSE, {{"reg:ServerPort", "dw:8010"}}},
        {{"ServerPort=8443"}, FALSE, {{"reg:ServerPort", "dw:8443"}}},
        {{"MailFilterSizeKBytes=4294967296"}, FALSE, {{"reg:MailFilterSizeKBytes", "dw:0"}}},
        {{"MailFilterSizeKBytes=4294967295"},
         FALSE,
         {{"reg:MailFilterSizeKBytes", "dw:4294967295"}}},
        {{"LogOnToNetwork=99999999999"}, FALSE, {{"dialup:LogOnToNetwork", "dw:0"}}},
        {{"ImageQuality=4294967298"}, FALSE, {{"reg:ImageQuality", "sz:Low"}}},
        {{"MailInherit=1", "MailPop3Server=pop.new.example.net",
          "MailSmtpServer=smtp.new.example.net"},
         FALSE,
         {{"MailPop3Server", "pop.new.example.net"}, {"MailSmtpServer", "smtp.cur.example.net"}}},
        {{"MailInherit=1", "MailSmtpServer=smtp.new.example.net"},
         TRUE,
         {{"MailSmtpServer", "smtp.new.example.net"}}},
        {{"MailSmtpServer="}, FALSE, {{"MailSmtpServer", "smtp.cur.example.net"}}},
        {{"ImageQuality=4"}, FALSE, {{"reg:ImageQuality", "sz:Low"}}},
        {{"ImageQuality=-1"}, FALSE, {{"reg:ImageQuality", "sz:Low"}}},
        {{"ImageQuality=2"}, FALSE, {{"reg:ImageQuality", "sz:Med"}}},
        {{"ImageQuality=1"}, FALSE, {{"reg:ImageQuality", "sz:Low"}}},
        // A section without keys: the defaults of the values always written; the gateways the
        // page had.
        {{},
         FALSE,
         {{"reg:ImageQuality", "sz:Full"},
          {"reg:ServerPort", "dw:8010"},
          {"reg:DiagLanGateway", "sz:10.0.0.1"},
          {"reg:DiagMobileGateway", "sz:"},
          {"reg:MailFilterSizeKBytes", "dw:0"},
          {"reg:LoadedIniPath", "sz:C:\\Provision\\rule.ini"},
          {"dialup:EntryName", "sz:"},
          {"dialup:UseDefaultGateway", "dw:0"},
          {"LoginServer", "Original1"},
          {"DiagLanGateway", "10.0.0.1"}}},
    };
    Start();
    for (const Row& row : rows) {
        std::string what = row.force ? "forced:" : "";
        for (const std::string& line : row.lines) what += " " + line;
        SCOPED_TRACE(what);
        SetString(u"ImageQuality", u"Low");
        const std::string path = SectionFile("rule.ini", row.lines);
        LoadedSheet loaded;
        ASSERT_EQ(LoadSettingsFromIni(&loaded.sheet, path.c_str(), row.force), 1);
        for (const auto& [name, value] : row.expected) {
            if (name.rfind("reg:", 0) == 0)
                EXPECT_EQ(Shown(kClient, name.substr(4).c_str()), value) << name;
            else if (name.rfind("dialup:", 0) == 0)
                EXPECT_EQ(Shown(kDialup, name.substr(7).c_str()), value) << name;
            else
                EXPECT_EQ(loaded.Member(name), value) << name;
        }
    }
}

// Without the section (or with a name that only begins like it) nothing but the three
// remembered addresses is written, and no entry is made; so for a file that is not there or
// is a folder.
TEST_F(ConfigImportTest, WithoutTheSectionOnlyTheRememberedAddressesAreCleared) {
    SetDword(u"OperatorConfig", 0);
    Start();
    const std::string paths[] = {
        File("other.ini",
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvoran\\Client]\r\n"
             "ServerDNSName=opt.example.net\r\nServerPort=1\r\n"),
        File("empty.ini", ""),
        "C:\\Provision\\missing.ini",
        "C:\\Provision",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        SetString(u"ServerLastIP", u"10.0.0.9");
        SetString(u"ServerAltIP", u"10.0.0.8");
        SetString(u"LoginServerLast", u"lastlogin1");
        LoadedSheet loaded;
        auto expected = Values(kClient);
        expected["serverlastip"] = {REG_SZ, {0}};
        expected["serveraltip"] = {REG_SZ, {0}};
        expected["loginserverlast"] = {REG_SZ, {0}};
        EXPECT_EQ(LoadSettingsFromIni(&loaded.sheet, path.c_str(), TRUE), 0);
        EXPECT_EQ(Values(kClient), expected);
        EXPECT_TRUE(Values(kDialup).empty());
        EXPECT_EQ(loaded.Member("ServerDNSName"), "old.example.net");
    }
    EXPECT_EQ(g_modemLists, 0);

    // With the section and OperatorConfig allowing it, the entries are made (RAS is asked for
    // its modems); bit 0x01 forbids it as 0x10 does.
    const std::string path = SectionFile("entries.ini", {"EntryName=Halvoran"});
    for (const auto& [operatorConfig, lists] : {std::pair{0u, 1}, {0x01u, 0}, {0x10u, 0}}) {
        SCOPED_TRACE(operatorConfig);
        SetDword(u"OperatorConfig", operatorConfig);
        g_modemLists = 0;
        LoadedSheet loaded;
        // RAS has no modem: the dialog that says so is closed.
        panel_testing::WhenUp noModem(
            "[4653]", [](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDOK, 0); });
        EXPECT_EQ(LoadSettingsFromIni(&loaded.sheet, path.c_str(), FALSE), 1);
        EXPECT_EQ(g_modemLists, lists);
    }
}

// Files no administrator meant: texts longer than the 1200-character buffers, NULs, the section
// after thousands of others, a file of 10 MB, raw bytes. Nothing breaks; what fits its
// rule is taken.
TEST_F(ConfigImportTest, BadFilesNeverBreakTheImport) {
    Start();
    const std::string longName(1500, 'a');
    {
        SCOPED_TRACE("long texts");
        const std::string path =
            SectionFile("long.ini", {"LoginServer=" + longName, "ServerDNSName=" + longName,
                                     "LoginServerKey=" + std::string(kKey) + std::string(1300, '-'),
                                     "EntryName=" + longName, "ProxyHostName=" + longName});
        LoadedSheet loaded;
        ASSERT_EQ(LoadSettingsFromIni(&loaded.sheet, path.c_str(), FALSE), 1);
        EXPECT_EQ(loaded.Member("LoginServer"), "Original1");
        EXPECT_EQ(loaded.Member("ServerDNSName"), longName.substr(0, 1199));
        EXPECT_EQ(loaded.Member("LoginServerKey"), std::string(kKey) + std::string(1160, '-'));
        EXPECT_EQ(loaded.Member("ProxyHostName"), longName.substr(0, 1199));
        EXPECT_EQ(Shown(kDialup, "EntryName"), "sz:" + longName.substr(0, 1199));
    }
    {
        SCOPED_TRACE("NULs");
        const std::string bytes = std::string("\0\0junk\0\r\n", 9) + kSection + "\r\n" +
                                  std::string("ServerDNSName=opt\0.example.net\r\n", 32) +
                                  std::string("LoginServer=abcdef\0gh\r\n", 23) +
                                  "ImageQuality=2\r\n";
        const std::string path = File("nuls.ini", bytes);
        LoadedSheet loaded;
        ASSERT_EQ(LoadSettingsFromIni(&loaded.sheet, path.c_str(), FALSE), 1);
        EXPECT_EQ(loaded.Member("ServerDNSName"), "opt");
        EXPECT_EQ(loaded.Member("LoginServer"), "abcdef");
        EXPECT_EQ(Shown(kClient, "ImageQuality"), "sz:Med");
    }
    {
        SCOPED_TRACE("the section after 20000 others");
        std::string bytes;
        for (int i = 0; i < 20000; ++i) bytes += "[Filler" + std::to_string(i) + "]\r\nKey=1\r\n";
        bytes += std::string(kSection) + "\r\nServerDNSName=late.example.net\r\n";
        const std::string path = File("late.ini", bytes);
        LoadedSheet loaded;
        ASSERT_EQ(LoadSettingsFromIni(&loaded.sheet, path.c_str(), FALSE), 1);
        EXPECT_EQ(loaded.Member("ServerDNSName"), "late.example.net");
    }
    {
        SCOPED_TRACE("10 MB");
        std::string bytes;
        while (bytes.size() < 10u * 1024 * 1024) bytes += "Key=" + std::string(1000, 'x') + "\r\n";
        const std::string path = File("big.ini", bytes);
        reg::DeleteValue(u"SOFTWARE\\Halvoran\\Client\\hvclient", u"LoadedIniPath",
                         HKEY_LOCAL_MACHINE);
        LoadedSheet loaded;
        EXPECT_EQ(LoadSettingsFromIni(&loaded.sheet, path.c_str(), FALSE), 0);
        EXPECT_EQ(Shown(kClient, "LoadedIniPath"), "absent");
    }
    {
        SCOPED_TRACE("raw bytes");
        std::string bytes;
        for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 131 + 7) % 256);
        const std::string path = File("raw.ini", std::string(kSection) + "\n" + bytes);
        LoadedSheet loaded;
        EXPECT_EQ(LoadSettingsFromIni(&loaded.sheet, path.c_str(), FALSE), 1);
        EXPECT_EQ(loaded.Member("LoginServer"), "Original1");
    }
}

// The file dialog as the system's, after which the chosen file is taken away.
BOOL ChooseThenRemove(LPOPENFILENAMEA dialog) {
    if (!GetOpenFileNameA(dialog)) return FALSE;
    EXPECT_TRUE(DeleteFileA(dialog->lpstrFile));
    return TRUE;
}

// The page's texts; 1216 asks first and then for the file, tells a file that went away or has
// no section; 1215 re-imports the installation's file, forced and silently; the sheet's
// command 1003 imports as 1216 does. Pages with a window show what was imported; nothing reaches
// the registry's page values when the sheet is cancelled.
TEST_F(ConfigImportTest, ThePageAndTheSheetImport) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SetDword(u"EngineeringOptionsActive", 0x80);
    const std::string good =
        SectionFile("good.ini", {"ProxyInherit=1", "ProxyHostName=new.example.net",
                                 "ServerDNSName=opt.example.net", "ImageQuality=2"});
    const std::string none = File("none.ini", "[Other]\r\nServerDNSName=x.example.net\r\n");
    const std::string gone = SectionFile("gone.ini", {"ServerDNSName=gone.example.net"});
    SetString(u"InstallIniPath", std::u16string(good.begin(), good.end()).c_str());
    Start();
    std::string chosen, log;
    Run(
        [&](CDrivenSheet& sheet) {
            HWND server = sheet.Show(sheet.m_protocolPage);
            HWND page = sheet.Show(sheet.m_configPage);
            ASSERT_NE(page, 0u);
            EXPECT_EQ(sheet.Tabs()[static_cast<size_t>(sheet.GetActiveIndex())], "[4634]");
            const std::pair<int, const char*> texts[] = {{1295, "[4635]"}, {1296, "[4636]"},
                                                         {1215, "[4637]"}, {1297, "[4638]"},
                                                         {1298, "[4639]"}, {1216, "[4640]"}};
            for (const auto& [id, text] : texts) EXPECT_EQ(Text(page, id), text) << id;

            // No: no dialog, nothing imported.
            Answers("NO\n");
            Click(page, 1216);
            EXPECT_EQ(Shown(kClient, "LoadedIniPath"), "absent");
            // Yes and the file: imported, not replacing the configured proxy host.
            Answers("YES\n" + good + "\n");
            Click(page, 1216);
            EXPECT_EQ(Shown(kClient, "LoadedIniPath"), "sz:" + good);
            EXPECT_EQ(Text(server, 1179), "opt.example.net");
            EXPECT_EQ(std::string(sheet.m_proxyPage.m_strProxyHostName), "cur.example.net");
            // A file without the section; then a file gone after it was chosen.
            Answers("YES\n" + none + "\nOK\nYES\n" + gone + "\nOK\n");
            Click(page, 1216);
            SetImportFileDialog(ChooseThenRemove);
            Click(page, 1216);
            SetImportFileDialog(nullptr);
            EXPECT_EQ(Text(server, 1179), "opt.example.net");
            // The installation's file, replacing, asks and tells nothing.
            Answers("");
            chosen = UiLog();
            fs::remove(Device() / "run" / "ui.log");
            Click(page, 1215);
            EXPECT_EQ(std::string(sheet.m_proxyPage.m_strProxyHostName), "new.example.net");
            EXPECT_EQ(UiLog(), "");
            // The sheet's command asks as the button does.
            Answers("NO\n");
            sheet.SendMessage(WM_COMMAND, 1003);
            log = UiLog();
            sheet.Cancel();
        },
        6);  // the configuration page first
    EXPECT_NE(log.find("text=\"[2209]\" style=0x00002024 answer=7"), std::string::npos) << log;
    // In order: No and nothing more; Yes, the dialog and the import; the file without the
    // section; the file gone.
    // ui.log doubles the backslashes of the paths it records.
    auto logged = [](std::string path) {
        for (size_t at = 0; (at = path.find('\\', at)) != std::string::npos; at += 2)
            path.insert(at, 1, '\\');
        return path;
    };
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = chosen.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(chosen.substr(at, end - at));
    const std::string expected[] = {
        "text=\"[2209]\" style=0x00002024 answer=7",
        "text=\"[2209]\" style=0x00002024 answer=6",
        "title=\"[2312]\" filter=\"[2309]\" file=\"[2310]\" dir=\"\" flags=0x0000180E answer=\"" +
            logged(good) + "\"",
        "text=\"[2209]\" style=0x00002024 answer=6",
        "answer=\"" + logged(none) + "\"",
        "text=\"[2018]\" style=0x00002030 answer=1",
        "text=\"[2209]\" style=0x00002024 answer=6",
        "answer=\"" + logged(gone) + "\"",
        "text=\"[2017]\" style=0x00002030 answer=1",
    };
    ASSERT_EQ(lines.size(), std::size(expected)) << chosen << "\n" << log;
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
    EXPECT_EQ(Shown(kClient, "ServerDNSName"), "sz:old.example.net");
    EXPECT_EQ(Shown(kClient, "ImageQuality"), "sz:Med");
}

// A carrier's file imported by the page's button and kept by OK and Yes: the values written at
// once, the new server name saved with the sheet, a login server of five characters left as it
// was; a file without the section is told and only empties the remembered addresses.
TEST_F(ConfigImportTest, ImportedAndSaved) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SetDword(u"EngineeringOptionsActive", 0x80);
    const std::string carrier =
        File("carrier.ini",
             "[hkey_local_machine\\software\\halvoran\\client\\HVCLIENT]\r\n"
             "LoginServer=abc12\r\nImageQuality=2\r\nServerDNSName=opt.example.net\r\n");
    const std::string other = File("other.ini", "[2018]\r\nImageQuality=3\r\n");
    Start();
    Answers("YES\n" + carrier + "\nYES\n");
    EXPECT_EQ(Run(
                  [](CDrivenSheet& sheet) {
                      Click(sheet.Show(sheet.m_configPage), 1216);
                      sheet.Ok();
                  },
                  6),
              IDOK);
    EXPECT_EQ(Shown(kClient, "ImageQuality"), "sz:Med");
    EXPECT_EQ(Shown(kClient, "ServerPort"), "dw:8010");
    EXPECT_EQ(Shown(kClient, "LoadedIniPath"), "sz:" + carrier);
    EXPECT_EQ(Shown(kClient, "ServerDNSName"), "sz:opt.example.net");
    EXPECT_EQ(Shown(kClient, "LoginServer"), "sz:Original1");
    EXPECT_NE(UiLog().find("text=\"[4614]\" style=0x00002024 answer=6"), std::string::npos);

    SetString(u"ServerLastIP", u"10.0.0.9");
    reg::DeleteValue(u"SOFTWARE\\Halvoran\\Client\\hvclient", u"LoadedIniPath", HKEY_LOCAL_MACHINE);
    fs::remove(Device() / "run" / "ui.log");
    Answers("YES\n" + other + "\nOK\n");
    std::map<std::string, std::pair<DWORD, std::vector<BYTE>>> before;
    EXPECT_EQ(Run(
                  [&](CDrivenSheet& sheet) {
                      before = Values(kClient);
                      Click(sheet.Show(sheet.m_configPage), 1216);
                      sheet.Cancel();
                  },
                  6),
              IDCANCEL);
    before["serverlastip"] = {REG_SZ, {0}};
    EXPECT_EQ(Values(kClient), before);
    EXPECT_NE(UiLog().find("text=\"[2018]\" style=0x00002030"), std::string::npos) << UiLog();
}

}  // namespace
