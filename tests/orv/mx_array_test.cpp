// The array runtime of the compiled weighing library: what the bridge and the weighing
// libraries rely on.
#include "platform/mx/mx_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class MxArray : public testing::Test {
protected:
    void SetUp() override { live_ = orv_mx_live_blocks(); }
    void TearDown() override
    {
        orv_mx_fail_allocation(-1);
        EXPECT_EQ(orv_mx_live_blocks(), live_);
    }

private:
    long long live_ = 0;
};

} // namespace

TEST_F(MxArray, MatricesAreZeroedAndColumnMajor)
{
    mxArray* m = mxCreateDoubleMatrix(2, 3, mxREAL);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(mxIsDouble(m));
    EXPECT_EQ(mxGetM(m), 2u);
    EXPECT_EQ(mxGetN(m), 3u);
    EXPECT_EQ(mxGetNumberOfElements(m), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(mxGetPr(m)[i], 0.0);
    mxDestroyArray(m);

    EXPECT_EQ(mxCreateDoubleMatrix(2, 3, mxCOMPLEX), nullptr);
    EXPECT_EQ(mxCreateDoubleMatrix(static_cast<size_t>(1) << 40, static_cast<size_t>(1) << 40, mxREAL), nullptr);
    mxArray* empty = mxCreateDoubleMatrix(0, 4, mxREAL);
    EXPECT_EQ(mxGetPr(empty), nullptr);
    EXPECT_EQ(mxGetN(empty), 4u);
    mxDestroyArray(empty);
}

TEST_F(MxArray, StructFieldsAreOwnedAndReplacedValuesFreed)
{
    const char* names[] = {"a", "b"};
    mxArray* s = mxCreateStructMatrix(1, 2, 2, names);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(mxIsStruct(s));
    EXPECT_EQ(mxGetField(s, 1, "a"), nullptr);
    const long long before = orv_mx_live_blocks();

    mxArray* first = mxCreateString("one");
    mxSetField(s, 1, "a", first);
    EXPECT_EQ(mxGetField(s, 1, "a"), first);
    mxSetField(s, 1, "a", mxCreateString("two")); // frees "one"
    mxSetField(s, 0, "c", mxCreateString("x"));   // no such field: freed at once
    mxSetField(s, 2, "a", mxCreateString("x"));   // no such element: freed at once
    EXPECT_EQ(orv_mx_live_blocks(), before + 1);
    EXPECT_EQ(mxGetField(s, 0, "c"), nullptr);
    EXPECT_EQ(mxGetField(s, 2, "a"), nullptr);

    mxArray* copy = mxDuplicateArray(s);
    mxDestroyArray(s);
    char buffer[8];
    EXPECT_EQ(mxGetString(mxGetField(copy, 1, "a"), buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "two");
    mxDestroyArray(copy);

    const char* twice[] = {"a", "a"};
    EXPECT_EQ(mxCreateStructMatrix(1, 1, 2, twice), nullptr);
    const char* with_null[] = {"a", nullptr};
    EXPECT_EQ(mxCreateStructMatrix(1, 1, 2, with_null), nullptr);
}

TEST_F(MxArray, StringsAreCutToTheBuffer)
{
    mxArray* t = mxCreateString("weigh");
    EXPECT_TRUE(mxIsChar(t));
    EXPECT_EQ(mxGetN(t), 5u);
    char buffer[4];
    EXPECT_EQ(mxGetString(t, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "wei");
    mxArray* m = mxCreateDoubleMatrix(1, 1, mxREAL);
    EXPECT_EQ(mxGetString(m, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "");
    mxDestroyArray(m);
    mxDestroyArray(t);
    EXPECT_EQ(mxCreateString(nullptr), nullptr);
}

TEST_F(MxArray, TheChosenAllocationFailsAndTheLastErrorIsKept)
{
    orv_mx_fail_allocation(1);
    mxArray* first = mxCreateDoubleMatrix(1, 1, mxREAL);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(mxMalloc(8), nullptr);
    void* third = mxCalloc(2, 4);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(std::memcmp(third, "\0\0\0\0\0\0\0\0", 8), 0);
    EXPECT_EQ(orv_mx_allocations(), 3);
    mxFree(third);
    mxDestroyArray(first);

    orv_mx_set_last_error("no licence");
    EXPECT_STREQ(mclGetLastErrorMessage(), "no licence");
    orv_mx_set_last_error("");
}
