// The branding values, the substitution of "$(product)" and "$(company)" in the panel's texts,
// and the panel's message boxes.
#include <gtest/gtest.h>

#include <string>

#include "Branding.h"
#include "PanelState.h"
#include "support/device_fixture.h"
#include "support/registry.h"

namespace {

namespace reg = testing_support::registry;

constexpr char16_t kIdKey[] = u"SOFTWARE\\Halvoran\\Client\\ID";

// Texts come from the test text library, which has the placeholders in every position.
class BrandingTest : public testing_support::ModulePathTest {
protected:
    void SetUp() override {
        ModulePathTest::SetUp();
        g_hTextLibrary = LoadLibraryA("PanelTestTexts.dll");
        ASSERT_NE(g_hTextLibrary, 0u);
    }
    void TearDown() override {
        if (g_hTextLibrary != 0) FreeLibrary(g_hTextLibrary);
        g_hTextLibrary = 0;
        ModulePathTest::TearDown();
    }

    static std::string Branded(UINT id, int size = 500) {
        std::string out(static_cast<size_t>(size) + 8, '#');
        LoadBrandedText(id, out.data(), size);
        EXPECT_EQ(out.substr(static_cast<size_t>(size)), std::string(8, '#'))
            << "written past the output";
        return out.c_str();
    }
};

TEST_F(BrandingTest, NamesFallBackToTheirDefaults) {
    struct Row {
        const char* what;
        std::u16string product;  // empty: no value
        DWORD productType;
        const char* expected;
    } rows[] = {
        {"absent", u"", REG_SZ, "Halvoran"},
        {"set", u"Speedy", REG_SZ, "Speedy"},
        {"of another type", u"Speedy", REG_BINARY, "Halvoran"},
        {"49 characters fit", std::u16string(49, u'p'), REG_SZ, nullptr},
        {"50 characters do not", std::u16string(50, u'p'), REG_SZ, "Halvoran"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        reg::DeleteValue(kIdKey, u"ProductName", HKEY_LOCAL_MACHINE);
        if (!row.product.empty()) {
            std::u16string text = row.product;
            reg::Set(kIdKey, u"ProductName", row.productType, text.c_str(),
                     static_cast<DWORD>((text.size() + 1) * 2), HKEY_LOCAL_MACHINE);
        }
        char name[50];
        GetProductName(name, sizeof name);
        EXPECT_STREQ(name, row.expected != nullptr ? row.expected : std::string(49, 'p').c_str());
    }
    char small[5];
    GetProductName(small, sizeof small);  // the default, cut to the buffer
    EXPECT_STREQ(small, "Halv");
    char company[50];
    GetCompanyName(company, sizeof company);
    EXPECT_STREQ(company, HVPANEL_COMPANY_NAME);
    reg::SetString(kIdKey, u"CompanyName", u"Acme Tools", HKEY_LOCAL_MACHINE);
    GetCompanyName(company, sizeof company);
    EXPECT_STREQ(company, "Acme Tools");
}

TEST_F(BrandingTest, PlaceholdersAreReplacedLeftToRight) {
    const std::string y485(485, 'y');
    struct Row {
        const char16_t* product;  // null: the default
        const char16_t* company;
        UINT id;
        int size;
        std::string expected;
    } rows[] = {
        {nullptr, nullptr, 1, 500, "Welcome to Halvoran setup"},
        {u"Speedy", u"Acme Tools", 2, 500, "Acme Tools makes Speedy; Speedy by Acme Tools"},
        {u"Speedy", u"Acme Tools", 7, 500, "SpeedyAcme ToolsSpeedy"},
        {nullptr, nullptr, 3, 500, "no placeholder at all"},
        // Inserted names are never searched again, by either placeholder.
        {u"$(product)!", nullptr, 4, 500, "$(product)!"},
        {u"P $(company)", u"Acme", 2, 500, "Acme makes P $(company); P $(company) by Acme"},
        // The result is cut at 499 characters, and then to the output's size.
        {u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", nullptr, 5, 500, y485 + std::string(14, 'A')},
        {nullptr, nullptr, 6, 500, std::string(499, 'x')},
        {nullptr, nullptr, 1, 8, "Welcome"},
        {nullptr, nullptr, 9999, 500, ""},  // no such text
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("text " + std::to_string(row.id));
        reg::DeleteKey(kIdKey, HKEY_LOCAL_MACHINE);
        if (row.product) reg::SetString(kIdKey, u"ProductName", row.product, HKEY_LOCAL_MACHINE);
        if (row.company) reg::SetString(kIdKey, u"CompanyName", row.company, HKEY_LOCAL_MACHINE);
        EXPECT_EQ(Branded(row.id, row.size), row.expected);
    }
}

TEST_F(BrandingTest, WithoutTextLibraryEveryTextIsEmpty) {
    FreeLibrary(g_hTextLibrary);
    g_hTextLibrary = 0;
    EXPECT_EQ(Branded(1), "");
    char text[16] = "kept";
    EXPECT_EQ(LoadPanelText(1, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}

// Boxes have no owner, the product name as caption, and are task-modal whatever the style.
TEST_F(BrandingTest, MessageBoxesAreTaskModalAndCaptionedWithTheProduct) {
    SetAnswers("YES\nOK\n");
    reg::SetString(kIdKey, u"ProductName", u"Speedy", HKEY_LOCAL_MACHINE);
    EXPECT_EQ(PanelMessageBox("Save the changes?", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(PanelMessageBoxId(3, MB_ICONEXCLAMATION), IDOK);
    std::string log = UiLog();
    EXPECT_NE(log.find("owner=0x00000000 caption=\"Speedy\" text=\"Save the changes?\" "
                       "style=0x00002024 answer=6"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("owner=0x00000000 caption=\"Speedy\" text=\"no placeholder at all\" "
                       "style=0x00002030 answer=1"),
              std::string::npos)
        << log;
}

// Many long names make the text grow past its limit on the way; it ends at 499 characters.
TEST_F(BrandingTest, SubstitutionKeepsItsLimit) {
    std::string many;
    for (int i = 0; i < 60; ++i) many += "$(product)";
    std::string out = SubstituteBranding(many, std::string(49, 'p').c_str(), "c");
    EXPECT_EQ(out, std::string(499, 'p'));
}

}  // namespace
