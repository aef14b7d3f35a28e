/*
 * Runs scripts against doubles of the checker and the transaction, comparing the returned values
 * as comma-joined text. Globals set by Give outlive a single Run, so later scripts in a test go on
 * with the same object.
 */
#include "script/files/FileScriptMethods.h"

#include <gtest/gtest.h>

#include "script/FileObjectsTestSupport.h"
#include "script/torvane/TorvaneScriptTestSupport.h"

namespace ZkTorvane {
namespace {

class FileScriptMethodsTest : public testing::TorvaneScriptFixture {
protected:
    // Pushes a new double of T under className as global `global`.
    template <class T>
    void Give(const char* className, const char* global) {
        // This reference ends with the function, which leaves the script's global to keep the
        // double alive.
        os::ComPtr<T> made = os::ComObject<T>::Create();
        ASSERT_TRUE(PushInterfaceAsScriptObject(L, className, made.Get()));
        lua_setglobal(L, global);
    }
};

TEST_F(FileScriptMethodsTest, ACheckCompletesWithTheCheckerAndADroppedCheckerGoes) {
    const int live = testing::g_liveDoubles;
    Give<testing::CDoubleFileExistenceChecker>(kFileExistenceCheckerScriptClassName, "checker");
    EXPECT_EQ(Run("return checker:CheckAsync(function(c, hr, cookie) "
                  "log(tostring(c), hr, cookie) end, 8), checker:Cancel()"),
              "0,1");
    EXPECT_EQ(lines, std::vector<std::string>{"Mabrin.Torvane.FileExistenceChecker.Class 0 8"});
    EXPECT_EQ(Run("return checker:GetExistingFileList()"), std::to_string(int32_t(E_PENDING)));
    // The dot call passes torvane as argument 1, so the class check raises.
    EXPECT_EQ(Run("return checker.Cancel(torvane)"), "error");
    EXPECT_EQ(Run("checker = nil collectgarbage() return 0"), "0");
    // Dropping the global and collecting must bring the count back to its value before Give.
    EXPECT_EQ(testing::g_liveDoubles, live);
}

TEST_F(FileScriptMethodsTest, ATransactionAnswersEachStepWithTheTransactionsCode) {
    Give<testing::CDoubleStorageTransaction>(kStorageTransactionScriptClassName, "transaction");
    // -2147467259 is E_FAIL: a second Begin is refused, and so is a Rollback after the Commit.
    EXPECT_EQ(Run("return transaction:IsBegun(), transaction:Begin(), transaction:IsBegun(), "
                  "transaction:Begin(), transaction:Commit(), transaction:Rollback()"),
              "1,0,0,-2147467259,0,-2147467259");
}

}  // namespace
}  // namespace ZkTorvane
