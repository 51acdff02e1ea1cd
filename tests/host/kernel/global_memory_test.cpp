// The global heap: blocks zero-filled at the size asked for, reached through their lock count,
// and handles that name no block.
#include <gtest/gtest.h>

#include <cstring>

#include "host/base.h"
#include "host/memory.h"
#include "host/winerror.h"

namespace {

TEST(GlobalMemoryTest, BlocksAreZeroFilledAndCountTheirLocks) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 1000);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(GlobalSize(block), 1000u);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(bytes[i], 0) << i;
    std::memset(bytes, 0xAB, 1000);
    // A second lock reaches the same bytes; unlocking tells whether a lock remains.
    EXPECT_EQ(GlobalLock(block), bytes);
    EXPECT_TRUE(GlobalUnlock(block));
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    EXPECT_EQ(static_cast<unsigned char*>(GlobalLock(block))[999], 0xAB);
    GlobalUnlock(block);

    // Another block is another handle; an empty block still has a byte to lock.
    HGLOBAL empty = GlobalAlloc(GHND, 0);
    ASSERT_NE(empty, 0u);
    EXPECT_NE(empty, block);
    EXPECT_EQ(GlobalSize(empty), 0u);
    EXPECT_NE(GlobalLock(empty), nullptr);

    EXPECT_EQ(GlobalFree(block), 0u);
    EXPECT_EQ(GlobalFree(empty), 0u);
    // Freed, or never made, a handle names nothing.
    for (HGLOBAL gone : {block, HGLOBAL{0}, HGLOBAL{12345}}) {
        EXPECT_EQ(GlobalLock(gone), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(GlobalUnlock(gone));
        EXPECT_EQ(GlobalSize(gone), 0u);
        EXPECT_EQ(GlobalFree(gone), gone);
    }
}

}  // namespace
