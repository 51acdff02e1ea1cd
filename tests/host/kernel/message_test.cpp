// FormatMessage: the system's texts of error numbers, and its refusals.
#include <gtest/gtest.h>

#include <string>

#include "host/base.h"

namespace {

// Ignoring inserts leaves sequences such as %1 in a text as they are, so the null argument list
// passed below is not needed.
constexpr DWORD kSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
constexpr DWORD kDefault = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);

TEST(FormatMessageTest, SystemTextsAndRefusals) {
    // "Access is denied." with its line end is 19 characters: a size of 20 just holds it and its
    // NUL, while 19 is refused.
    const struct {
        DWORD flags;
        DWORD id;
        DWORD language;
        DWORD size;
        const char* text;  // null: the call fails with `error`
        DWORD error;
    } kCases[] = {
        {kSystem, ERROR_FILE_NOT_FOUND, kDefault, 256,
         "The system cannot find the file specified.\r\n", 0},
        {kSystem, ERROR_BAD_NETPATH, 0, 256, "The network path was not found.\r\n", 0},
        {kSystem, ERROR_ACCESS_DENIED, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), 20,
         "Access is denied.\r\n", 0},
        // The text and its NUL must fit.
        {kSystem, ERROR_ACCESS_DENIED, kDefault, 19, nullptr, ERROR_INSUFFICIENT_BUFFER},
        {FORMAT_MESSAGE_FROM_SYSTEM, ERROR_SUCCESS, kDefault, 256,
         "The operation completed successfully.\r\n", 0},
        {kSystem | FORMAT_MESSAGE_MAX_WIDTH_MASK, 2, 0, 256, nullptr, ERROR_INVALID_PARAMETER},
        {kSystem, 99999, kDefault, 256, nullptr, ERROR_MR_MID_NOT_FOUND},
        {kSystem, ERROR_FILE_NOT_FOUND, MAKELANGID(0x07, 0x01), 256, nullptr,
         ERROR_RESOURCE_LANG_NOT_FOUND},
        {FORMAT_MESSAGE_FROM_STRING, 0, 0, 256, nullptr, ERROR_INVALID_PARAMETER},
        {kSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, 2, 0, 256, nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " flags " << c.flags);
        char text[256] = "untouched";
        char16_t wide[256] = u"untouched";
        // The error is cleared for each case so that an earlier one cannot pass for this one. It
        // is read only after both calls, the wide one last.
        SetLastError(0);
        DWORD n = FormatMessageA(c.flags, nullptr, c.id, c.language, text, c.size, nullptr);
        DWORD w = FormatMessageW(c.flags, nullptr, c.id, c.language, wide, c.size, nullptr);
        if (c.text == nullptr) {
            EXPECT_EQ(n, 0u);
            EXPECT_EQ(w, 0u);
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        EXPECT_EQ(std::string(text), c.text);
        // The count returned leaves out the NUL, and both forms must give the same count although
        // the wide text takes twice the bytes.
        EXPECT_EQ(n, std::string(c.text).size());
        EXPECT_EQ(w, n);
        // Widening one char at a time gives the right UTF-16 only because the texts in the table
        // are plain ASCII.
        std::u16string expected(c.text, c.text + n);
        EXPECT_EQ(std::u16string(wide), expected);
    }
}

}  // namespace
