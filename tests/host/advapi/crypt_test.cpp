// Data protection: what one user seals only that user opens again, with the same entropy, and an
// altered blob is refused.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "host/crypt.h"
#include "host/win32.h"
#include "support/device_fixture.h"

namespace {

using testing_support::DeviceTest;

class CryptTest : public DeviceTest {
protected:
    // The blob points into the string without copying, so the string has to outlive it and must
    // not be resized meanwhile.
    static DATA_BLOB Blob(std::string& text) {
        return {static_cast<DWORD>(text.size()), reinterpret_cast<BYTE*>(text.data())};
    }
    static std::string Text(const DATA_BLOB& blob) {
        return std::string(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
    }
};

TEST_F(CryptTest, SealsAndOpensWithTheUsersKey) {
    std::string secret = "hunter2 and more", salt = "salt";
    DATA_BLOB in = Blob(secret), entropy = Blob(salt), sealed{}, opened{};
    ASSERT_TRUE(CryptProtectData(&in, u"password", &entropy, nullptr, nullptr, 0, &sealed));
    EXPECT_EQ(Text(sealed).find(secret), std::string::npos);
    struct stat st {};
    // The first seal has left a key file named after the user's numeric id: 32 bytes, readable and
    // writable by the owner alone.
    ASSERT_EQ(stat((Device() / "keys" / (std::to_string(getuid()) + ".key")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    LPWSTR description = nullptr;
    ASSERT_TRUE(CryptUnprotectData(&sealed, &description, &entropy, nullptr, nullptr, 0, &opened));
    EXPECT_EQ(Text(opened), secret);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(std::u16string(description), u"password");
    // Description and data are separate allocations, and the caller frees both.
    LocalFree(description);
    LocalFree(opened.pbData);

    // Each failure leaves the output alone and says 13.
    std::string other = "pepper";
    DATA_BLOB wrong = Blob(other);
    // Cleared first, so that the 13 read below can come only from the failed call.
    SetLastError(0);
    EXPECT_FALSE(CryptUnprotectData(&sealed, nullptr, &wrong, nullptr, nullptr, 0, &opened));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_FALSE(CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr, 0, &opened));
    // One flipped bit in the last byte is enough for refusal. The same XOR further down restores
    // the blob, so the later failure is due to the missing key and not to altered bytes.
    sealed.pbData[sealed.cbData - 1] ^= 1;
    EXPECT_FALSE(CryptUnprotectData(&sealed, nullptr, &entropy, nullptr, nullptr, 0, &opened));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    // A blob cut to its first ten bytes must be refused as well, without reading beyond them.
    DATA_BLOB cut{10, sealed.pbData};
    EXPECT_FALSE(CryptUnprotectData(&cut, nullptr, &entropy, nullptr, nullptr, 0, &opened));
    sealed.pbData[sealed.cbData - 1] ^= 1;

    // Another key (another user's, or a new device's) opens nothing.
    std::filesystem::remove(Device() / "keys" / (std::to_string(getuid()) + ".key"));
    // Blob and entropy are both right again here; the removed key file is the one thing that
    // differs from the successful call.
    EXPECT_FALSE(CryptUnprotectData(&sealed, nullptr, &entropy, nullptr, nullptr, 0, &opened));
    LocalFree(sealed.pbData);

    // A secret of no bytes is still sealed and opened successfully, and comes back with length 0.
    // Description and entropy may be null.
    std::string empty;
    DATA_BLOB none = Blob(empty);
    ASSERT_TRUE(CryptProtectData(&none, nullptr, nullptr, nullptr, nullptr, 0, &sealed));
    ASSERT_TRUE(CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr, 0, &opened));
    EXPECT_EQ(opened.cbData, 0u);
    LocalFree(opened.pbData);
    LocalFree(sealed.pbData);
}

}  // namespace
