/*
 * Checks an error pair of two words, a result and a system error, where each word keeps the first
 * failure given to it. SetFailure fills the pair, ClearError opens it again, and copying or
 * assigning replaces both words together. The first test fixes the numeric layout of the result
 * codes.
 */
#include <gtest/gtest.h>

#include "ResultError.h"

namespace {

TEST(ResultErrorTest, CodesCarryComponentAndCase) {
    // The low 16 bits hold the case and the bits above them the component, so registry case 0x0A
    // gives 0x2003000A.
    EXPECT_EQ(MakeResultCode(RESULT_COMPONENT_REGISTRY, 0x0A), 0x2003000Au);
    EXPECT_EQ(MakeResultCode(RESULT_COMPONENT_SETUP, 0x1234), 0x20101234u);
    EXPECT_EQ(NoSystemError(RESULT_COMPONENT_SETTINGS), 0x200E0001u);
}

TEST(ResultErrorTest, FirstFailureWinsForEachWordSeparately) {
    CResultError pair;
    EXPECT_EQ(pair.GetResult(), 0u);
    EXPECT_EQ(pair.GetError(), 0u);

    // A failure without a system error leaves the error word open for the next failure.
    EXPECT_EQ(pair.SetFailure(0x20030004), 0x20030004u);
    // SetFailure returns the result that is kept, not the one passed in; only the error 5 finds
    // its word still open.
    EXPECT_EQ(pair.SetFailure(0x2003000A, 5), 0x20030004u);
    EXPECT_EQ(pair.GetResult(), 0x20030004u);
    EXPECT_EQ(pair.GetError(), 5u);

    pair.SetFailure(0x2003000B, 2);
    EXPECT_EQ(pair.GetResult(), 0x20030004u);
    EXPECT_EQ(pair.GetError(), 5u);

    pair.ClearError();
    EXPECT_EQ(pair.GetResult(), 0u);
    EXPECT_EQ(pair.GetError(), 0u);
    pair.SetFailure(0x2003000B, 2);
    EXPECT_EQ(pair.GetResult(), 0x2003000Bu);
    EXPECT_EQ(pair.GetError(), 2u);
}

TEST(ResultErrorTest, CopyTakesBothWords) {
    CResultError lower;
    lower.SetFailure(0x2003000A, 87);

    CResultError copied(lower);
    EXPECT_EQ(copied.GetResult(), 0x2003000Au);
    EXPECT_EQ(copied.GetError(), 87u);

    // Taking over a pair overwrites words that were already set.
    CResultError upper;
    upper.SetFailure(0x200E0002, 0x200E0001);
    upper.CopyResult(lower);
    EXPECT_EQ(upper.GetResult(), 0x2003000Au);
    EXPECT_EQ(upper.GetError(), 87u);

    CResultError clear;
    upper = clear;
    EXPECT_EQ(upper.GetResult(), 0u);
    EXPECT_EQ(upper.GetError(), 0u);
}

}  // namespace
