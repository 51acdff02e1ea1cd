// Plat_ProgramPath and Plat_LinkPath: the client's folders from its registry settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlatformDll.h"
#include "host/win32.h"
#include "support/platform_fixture.h"

namespace {

// Runs one table of stored registry values through both Plat_ProgramPath and Plat_LinkPath, which
// must behave alike apart from the value name they read. Each case rebuilds the key from nothing,
// calls one function on a marked buffer, then checks the return code, the text and the space
// behind it.
constexpr const char16_t* kKey = u"Software\\Halvoran\\Proxy\\Parameters";

using PlatformPathsTest = platform_tests::PlatformTest;

struct Value {
    const char* what;
    bool makeKey;
    DWORD type;              // REG_NONE: no value
    std::vector<BYTE> data;  // the stored bytes
    LONG rc;
    std::u16string text;
};

// Copies the text as raw bytes, two to a character, so a case can leave out the terminator: 259
// characters give 518 bytes, or 520 with it.
std::vector<BYTE> Bytes(const std::u16string& text, bool terminated) {
    std::vector<BYTE> b(reinterpret_cast<const BYTE*>(text.data()),
                        reinterpret_cast<const BYTE*>(text.data() + text.size()));
    if (terminated) b.insert(b.end(), {0, 0});
    return b;
}

TEST_F(PlatformPathsTest, ReadsTheValueTerminatedAndRefusesWhatDoesNotFit) {
    // 259 characters and a terminator fill 260 exactly. 260 unterminated characters also take 520
    // bytes yet must be refused, so the byte count alone does not decide.
    const std::u16string longest(259, u'p');
    const std::u16string tooLong(260, u'p');
    const std::vector<Value> cases = {
        {"no key", false, REG_NONE, {}, ERROR_FILE_NOT_FOUND, u""},
        {"no value", true, REG_NONE, {}, ERROR_FILE_NOT_FOUND, u""},
        {"a folder", true, REG_SZ, Bytes(u"\\Program Files\\Halvoran", true), 0,
         u"\\Program Files\\Halvoran"},
        {"259 characters", true, REG_SZ, Bytes(longest, true), 0, longest},
        {"259 characters stored without terminator", true, REG_SZ, Bytes(longest, false), 0,
         longest},
        {"260 characters stored without terminator", true, REG_SZ, Bytes(tooLong, false),
         ERROR_MORE_DATA, u""},
        {"260 characters", true, REG_SZ, Bytes(tooLong, true), ERROR_MORE_DATA, u""},
        // The type is not checked: the stored bytes are the text, cut to whole characters.
        {"a number", true, REG_DWORD, {'B', 0, 'A', 0}, 0, u"BA"},
        {"an odd length", true, REG_BINARY, {'x', 0, 'y'}, 0, u"x"},
        {"empty", true, REG_SZ, {}, 0, u""},
    };

    CPlatformDll dll;
    ASSERT_EQ(dll.LoadPlatform(), 0);
    for (const char16_t* valueName : {u"Programs", u"Link"}) {
        for (const Value& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (valueName[0] == u'P' ? " / Programs" : " / Link"));
            // Drops what the previous case stored; otherwise "no key" would find the key left by
            // "empty" when the Link round begins.
            testing_support::registry::DeleteKey(kKey);
            if (c.makeKey) testing_support::registry::CreateKey(kKey);
            if (c.makeKey && c.type != REG_NONE) {
                testing_support::registry::Set(kKey, valueName, c.type, c.data.data(),
                                               static_cast<DWORD>(c.data.size()));
            }
            ASSERT_FALSE(HasFatalFailure());

            // Room past the 260 characters shows any write beyond them.
            std::vector<WCHAR> buffer(300, u'#');
            const LONG rc = valueName[0] == u'P' ? dll.Plat_ProgramPath(buffer.data())
                                                 : dll.Plat_LinkPath(buffer.data());
            EXPECT_EQ(rc, c.rc);
            // The buffer starts full of '#', so an expected empty text proves that a terminator
            // was written first, on errors too.
            EXPECT_EQ(std::u16string(buffer.data()), c.text);
            for (size_t i = 260; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], u'#') << i;
        }
    }
}

}  // namespace
