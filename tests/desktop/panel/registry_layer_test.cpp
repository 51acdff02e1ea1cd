// The panel's typed registry layer: what each operation accepts and refuses, what a refusal
// leaves untouched, and the exact bytes it stores.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "PanelRegistry.h"
#include "support/device_fixture.h"
#include "support/registry.h"

namespace {

namespace reg = testing_support::registry;
using RegistryLayerTest = testing_support::DeviceTest;

constexpr char16_t kClientKey[] = u"SOFTWARE\\Halvoran\\Client\\hvclient";

std::vector<BYTE> Utf16(std::u16string_view text, bool withNul) {
    std::vector<BYTE> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    if (withNul) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

void Store(const char16_t* name, DWORD type, const std::vector<BYTE>& bytes) {
    reg::Set(kClientKey, name, type, bytes.data(), static_cast<DWORD>(bytes.size()),
             HKEY_LOCAL_MACHINE);
}

// Numbers: only a REG_DWORD of exactly four bytes is read; anything else leaves the integer.
TEST_F(RegistryLayerTest, DwordReadsOnlyFourByteDwords) {
    const DWORD four = 1234;
    Store(u"Good", REG_DWORD, {0xD2, 0x04, 0, 0});
    Store(u"ProxyPort", REG_SZ, Utf16(u"8080", true));
    Store(u"Short", REG_DWORD, {1, 2});
    Store(u"Long", REG_DWORD, {1, 2, 3, 4, 5});
    Store(u"Binary", REG_BINARY, {1, 0, 0, 0});
    struct Row {
        const char* name;
        int result;
        DWORD value;
    } rows[] = {{"Good", 1, four}, {"ProxyPort", 0, 8000}, {"Short", 0, 8000},
                {"Long", 0, 8000}, {"Binary", 0, 8000},    {"Missing", 0, 8000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DWORD value = 8000;
        EXPECT_EQ(ReadClientDword(row.name, &value), row.result);
        EXPECT_EQ(value, row.value);
    }
    DWORD value = 8000;
    EXPECT_EQ(ReadRegDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvoran\\Nowhere", "Good", &value), 0);
    EXPECT_EQ(value, 8000u);
}

// Texts: a REG_SZ that fits is read and ended where the registry's count ends, the last byte it
// returned becoming the NUL; an empty value (no bytes at all) is the empty text.
TEST_F(RegistryLayerTest, StringReadsEndAtTheReturnedLength) {
    Store(u"Exact", REG_SZ, Utf16(u"opt.example.net", true));  // 15 characters and the NUL
    Store(u"NoNul", REG_SZ, Utf16(u"abc", false));
    Store(u"Empty", REG_SZ, {});
    Store(u"Dword", REG_DWORD, {1, 0, 0, 0});
    Store(u"Expand", REG_EXPAND_SZ, Utf16(u"x", true));
    struct Row {
        const char* name;
        DWORD size;
        int result;
        const char* text;  // what the buffer holds afterwards
    } rows[] = {
        {"Exact", 16, 1, "opt.example.net"},
        {"Exact", 15, 0, "untouched"},  // one byte short: refused, the buffer kept
        {"NoNul", 16, 1, "ab"},
        {"Empty", 16, 1, ""},
        {"Dword", 16, 0, "untouched"},
        {"Expand", 16, 0, "untouched"},
        {"Missing", 16, 0, "untouched"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " in " + std::to_string(row.size));
        // The text is read into exactly `size` bytes of a heap block, so that a byte written
        // outside them is a fault the address checker reports.
        auto* buffer = new char[row.size];
        std::memset(buffer, 0, row.size);
        std::strncpy(buffer, "untouched", row.size - 1);
        EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvoran\\Client\\hvclient",
                                row.name, buffer, row.size),
                  row.result);
        EXPECT_STREQ(buffer, row.text);
        delete[] buffer;
    }
}

// The client shorthand assigns its string only on success.
TEST_F(RegistryLayerTest, ClientStringIsAssignedOnlyOnSuccess) {
    Store(u"ServerDNSName", REG_SZ, Utf16(u"opt.example.net", true));
    Store(u"Long", REG_SZ, Utf16(std::u16string(1200, u'a'), true));
    Store(u"Number", REG_DWORD, {1, 0, 0, 0});
    CString text = "kept";
    EXPECT_EQ(ReadClientString("ServerDNSName", text), 1);
    EXPECT_STREQ(text, "opt.example.net");
    EXPECT_EQ(ReadClientString("Long", text), 1);  // past 512 bytes: read whole
    EXPECT_STREQ(text, std::string(1200, 'a').c_str());
    text = "kept";
    EXPECT_EQ(ReadClientString("Number", text), 0);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(ReadClientString("Missing", text), 0);
    EXPECT_STREQ(text, "kept");
}

// Writes create the key, store the exact bytes, and an empty text is one NUL byte.
TEST_F(RegistryLayerTest, WritesStoreExactValues) {
    ASSERT_FALSE(reg::KeyExists(kClientKey, HKEY_LOCAL_MACHINE));
    EXPECT_EQ(WriteClientString("ServerLastIP", ""), 1);
    EXPECT_EQ(WriteClientString("ServerDNSName", "opt.example.net"), 1);
    EXPECT_EQ(WriteClientDword("RequestTimeoutSeconds", 90), 1);

    // The panel's own reader sees what an 8-bit reader of the platform would.
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvoran\\Client\\hvclient", 0, KEY_READ,
                            &key),
              ERROR_SUCCESS);
    struct Row {
        const char* name;
        DWORD type;
        std::vector<BYTE> bytes;
    } rows[] = {{"ServerLastIP", REG_SZ, {0}},
                {"ServerDNSName",
                 REG_SZ,
                 {'o', 'p', 't', '.', 'e', 'x', 'a', 'm', 'p', 'l', 'e', '.', 'n', 'e', 't', 0}},
                {"RequestTimeoutSeconds", REG_DWORD, {90, 0, 0, 0}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BYTE data[64] = {};
        DWORD type = 0;
        DWORD size = sizeof data;
        ASSERT_EQ(RegQueryValueExA(key, row.name, nullptr, &type, data, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, row.type);
        EXPECT_EQ(std::vector<BYTE>(data, data + size), row.bytes);
    }
    RegCloseKey(key);

    EXPECT_EQ(DeleteClientValue("ServerLastIP"), 1);
    EXPECT_NE(reg::Read(kClientKey, u"ServerLastIP", HKEY_LOCAL_MACHINE).rc, ERROR_SUCCESS);
    EXPECT_EQ(DeleteClientValue("ServerLastIP"), 0);  // no longer there
}

// Null and empty arguments fail at once and touch nothing.
TEST_F(RegistryLayerTest, BadArgumentsTouchNothing) {
    Store(u"Window", REG_DWORD, {1, 0, 0, 0});
    const char* key = "SOFTWARE\\Halvoran\\Client\\hvclient";
    DWORD value = 7;
    char text[8] = "kept";
    EXPECT_EQ(ReadRegDword(HKEY_LOCAL_MACHINE, nullptr, "Window", &value), 0);
    EXPECT_EQ(ReadRegDword(HKEY_LOCAL_MACHINE, "", "Window", &value), 0);
    EXPECT_EQ(ReadRegDword(HKEY_LOCAL_MACHINE, key, nullptr, &value), 0);
    EXPECT_EQ(ReadRegDword(HKEY_LOCAL_MACHINE, key, "Window", nullptr), 0);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, "", "Window", text, sizeof text), 0);
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, key, nullptr, text, sizeof text), 0);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(WriteRegDword(HKEY_LOCAL_MACHINE, "", "New", 1), 0);
    EXPECT_EQ(WriteRegString(HKEY_LOCAL_MACHINE, key, nullptr, "x"), 0);
    EXPECT_EQ(WriteRegString(HKEY_LOCAL_MACHINE, key, "New", nullptr), 0);
    EXPECT_NE(reg::Read(kClientKey, u"New", HKEY_LOCAL_MACHINE).rc, ERROR_SUCCESS);
    EXPECT_EQ(DeleteRegValue(HKEY_LOCAL_MACHINE, key, ""), 0);
    EXPECT_EQ(DeleteRegValue(HKEY_LOCAL_MACHINE, nullptr, "Window"), 0);
    EXPECT_EQ(reg::Read(kClientKey, u"Window", HKEY_LOCAL_MACHINE).rc, ERROR_SUCCESS);
}

// A device whose HKEY_LOCAL_MACHINE the user may not write: writes fail and create nothing.
TEST_F(RegistryLayerTest, WritesFailWithoutWriteAccess) {
    SetProfile("Device", "HklmReadOnly", "1");
    EXPECT_EQ(WriteClientDword("EMailOptimizationEnabled", 0), 0);
    EXPECT_EQ(WriteClientString("ServerDNSName", "x"), 0);
    EXPECT_FALSE(reg::KeyExists(kClientKey, HKEY_LOCAL_MACHINE));
}

}  // namespace
