/*
 * Checks the result packet helpers: a reset fills an empty reference with an undecided default or
 * swaps in a given object, a free empties the reference, and a failure adds a fixed text and the
 * message to strSysError.
 */
#include <gtest/gtest.h>

#include "common/proc_result.h"

TEST(ProcResult, StartsUndecidedAndResetReplacesOrCreates)
{
    TProcResultPtr ref;
    ResetProcResult(ref);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->iResultId, -1);
    EXPECT_EQ(ref->strSource, rSource::SRC_DB);
    EXPECT_EQ(ref->strLevel, rLevel::LV_NORMAL);
    // An iResultId of -1 is neither success nor failure, so Succeeded reports false.
    EXPECT_FALSE(ref->Succeeded());

    auto replacement = std::make_unique<TProcResult>();
    replacement->iResultId = 0;
    TProcResult* expected = replacement.get();
    ResetProcResult(ref, std::move(replacement));
    EXPECT_EQ(ref.get(), expected);

    FreeProcResult(ref);
    EXPECT_FALSE(ref);
    FreeProcResult(ref);  // an empty reference stays empty
    EXPECT_FALSE(ref);
}

TEST(ProcResult, FailureAccountJoinsNameFixedTextAndMessage)
{
    TProcResult result;
    result.strSysError = std::string(kTextFunction) + kTextAddContractInfoByTContract;
    // SetProcFailure keeps what strSysError already holds, then appends a fixed failure text, a
    // carriage return and the message; it also sets iResultId to 1.
    SetProcFailure(result, "no such table");
    EXPECT_EQ(result.iResultId, 1);
    EXPECT_EQ(result.strResult, "失败");
    EXPECT_EQ(result.strSysError,
              "函数:AddContractInfoByTContract执行过程失败。调用函数返回信息：\rno such table");
}
