/*
 * Runs small Lua chunks against test doubles of the tasks and their status details and compares
 * what comes back. A fixture puts a double into a Lua global under a chosen class name, Run
 * executes a chunk and gives its results joined by commas, and the doubles log the calls that
 * reach them. An expected "error" means that the chunk raised, and an empty string that it
 * returned nothing. Where ownership matters, the test collects garbage and checks that only its
 * own reference is left.
 */
#include "script/task/TaskScriptMethods.h"

#include <gtest/gtest.h>
#include <string>

#include "foundation/KernelResults.h"
#include "script/TaskScriptTestSupport.h"
#include "task/request/TaskRequestInterfaces.h"

namespace ZkTorvane {
namespace {

using testing::CScriptBtTask;
using testing::CScriptEmuleTask;
using testing::CScriptP2spStatusDetail;
using testing::CScriptP2spTask;
using testing::CScriptPlainStatusDetail;
using testing::CScriptPlainTask;
using testing::CScriptTaskBasic;
using testing::CScriptTaskBasicWithoutBind;

// What a category is to the binding: an interface it wraps.
struct ICategoryDouble : os::IUnknown {
    // Needs only to differ from the ids of other interfaces, since GetCategory hands the object
    // over as an IUnknown.
    static constexpr os::IID kIid = os::MakeGuid("C0000000-0000-0000-0000-000000000001");
};
class CCategoryDouble : public ICategoryDouble {
public:
    using Interfaces = os::InterfaceMap<ICategoryDouble>;

protected:
    // Protected, so the double cannot be deleted directly or put on the stack; it ends through its
    // reference count.
    ~CCategoryDouble() = default;
};

// A task without ITaskOwner.
class CTaskWithoutOwner : public CScriptPlainTask {
public:
    using Interfaces = os::InterfaceMap<ITask>;

protected:
    ~CTaskWithoutOwner() = default;
};

// Result codes reach Lua as signed 32-bit numbers: E_FAIL, 0x80004005, reads -2147467259 and
// E_INVALIDARG, 0x80070057, reads -2147024809.
constexpr char kEFail[] = "-2147467259";
constexpr char kEInvalidArg[] = "-2147024809";
// The cast to int32_t gives the text the same sign as the number a script sees.
const std::string kTaskNotLoadedText = std::to_string(int32_t(kTaskObjectNotLoaded));
const std::string kExtraNotLoadedText = std::to_string(int32_t(kExtraNotLoaded));

class TaskBasicScriptTest : public testing::TaskScriptFixture {
protected:
    void SetUp() override {
        TaskScriptFixture::SetUp();
        // Stored as the ITaskBasic pointer, the type that the methods cast the held pointer back
        // to.
        SetPlain("basic", kTaskBasicScriptClassName, static_cast<ITaskBasic*>(basic.Get()));
    }
    void TearDown() override {
        // The double keeps the callback of the last asynchronous call, and that callback leads to
        // a script function. It is let go first, before the base class takes the script
        // environment down.
        basic->callback = nullptr;
        TaskScriptFixture::TearDown();
    }
    // The fixture's own reference keeps the double alive beyond the script value, so its log can
    // be read after each chunk.
    os::ComPtr<CScriptTaskBasic> basic = os::ComObject<CScriptTaskBasic>::Create();
};

// Each asynchronous method finds its flag, handler and cookie at its own
// positions; without a handler the cookie is not read and the operation gets
// no callback and cookie 0; a handler of the wrong kind calls nothing.
TEST_F(TaskBasicScriptTest, AsynchronousMethodsReadTheirArgumentsAtTheirPositions) {
    struct Case {
        const char* chunk;
        // The joined results, "error" for a raised error, or "" for no results.
        const char* results;
        const char* call;  // "" when the operation is not called
    };
    // StartAsync(5, 7) shows the handler rule: 5 is no boolean, so it stands at the handler's
    // place, and being neither a handler nor nil it stops the call without an error. A table is
    // accepted as a handler, as the ReDownloadAsync case shows. The two StopAsync cases differ
    // only in the handler: without one the bad cookie goes unnoticed, with one it raises.
    const Case cases[] = {
        {"return basic:StartAsync(true, function() end, 7)", "0", "StartAsync2 1 sink 7"},
        {"return basic:StartAsync(function() end, 7)", "0", "StartAsync2 0 sink 7"},
        {"return basic:StartAsync()", "0", "StartAsync2 0 null 0"},
        {"return basic:StartAsync(nil)", "0", "StartAsync2 0 null 0"},
        {"return basic:StartAsync(5, 7)", "", ""},
        {"return basic:ReDownloadAsync(true, {}, 3)", "0", "ReDownloadAsync 1 sink 3"},
        {"return basic:StopAsync(nil, 'not a cookie')", "0", "StopAsync null 0"},
        {"return basic:StopAsync(function() end, 'x')", "error", ""},
        {"return basic:LoadAsync(true, function() end, 4)", "0", "LoadAsync 1 sink 4"},
        {"return basic:LoadAsync(false)", "0", "LoadAsync 0 null 0"},
        {"return basic:StartBindTaskAsync(5, nil, 2, function() end, 9)", "0",
         "StartBindTaskAsync 5 0 2 sink 9"},
        {"return basic:StartBindTaskAsync(5, 6, 1)", "0", "StartBindTaskAsync 5 6 1 null 0"},
        {"return basic:StartBindTaskAsync(5, nil, 1)", "error", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        // One double serves all the cases, so a call left over from the case before would be taken
        // for this one's.
        basic->log.clear();
        EXPECT_EQ(Run(c.chunk), c.results);
        if (*c.call)
            EXPECT_EQ(basic->log, std::vector<std::string>{c.call});
        else
            EXPECT_TRUE(basic->log.empty());
    }
}

// Plays the part of the operation: the chunk starts a load, then the test completes it by hand
// through the callback that the double kept.
TEST_F(TaskBasicScriptTest, ALoadCompletionReachesTheHandlerWithTheTaskBasic) {
    ASSERT_EQ(Run("return basic:LoadAsync(true, function(source, result, cookie)"
                  " log(tostring(source), result, cookie) end, 4)"),
              "0");
    os::ComPtr<ITaskLoadCallback> callback;
    // The operation receives its callback as a bare IUnknown and has to ask for the interface it
    // wants to complete through.
    ASSERT_EQ(basic->callback->QueryInterface(ITaskLoadCallback::kIid, callback.PutVoid()), S_OK);
    EXPECT_EQ(callback->Complete(static_cast<ITaskBasic*>(basic.Get()), kTaskObjectNotLoaded, 4),
              S_OK);
    // The handler runs even though the load failed, and gets the code as a number together with
    // the cookie 4 given at the start. The code is written out here, so a change of the constant's
    // value would show.
    EXPECT_EQ(lines, std::vector<std::string>{"Mabrin.Torvane.TaskBasic.Class -2080374761 4"});
}

TEST_F(TaskBasicScriptTest, BindingATaskThatCannotBeBoundIsRefused) {
    os::ComPtr<CScriptTaskBasic> plain = os::ComObject<CScriptTaskBasicWithoutBind>::Create();
    SetPlain("plain", kTaskBasicScriptClassName, static_cast<ITaskBasic*>(plain.Get()));
    // All arguments are valid, so the refusal can come only from the missing interface. The empty
    // log shows that nothing was started.
    EXPECT_EQ(Run("return plain:StartBindTaskAsync(1, 2, 1, function() end, 3)"), kEInvalidArg);
    EXPECT_TRUE(plain->log.empty());
}

// The category under its class, its one reference dropped with the value;
// no category: the code alone.
TEST_F(TaskBasicScriptTest, GetCategoryGivesTheCategoryOrTheCodeAlone) {
    // The double has no category yet: the failure code comes back without a second value.
    EXPECT_EQ(Run("return basic:GetCategory()"), kEFail);
    os::ComPtr<CCategoryDouble> category = os::ComObject<CCategoryDouble>::Create();
    basic->category = os::ComPtr<os::IUnknown>(category.Get());
    EXPECT_EQ(Run("local hr, category = basic:GetCategory() return hr, tostring(category)"),
              "0,Mabrin.Torvane.Category.Class");
    // Three references were held: by the double, by the script value and by this test. Dropping
    // the first and collecting the second must leave exactly one, so a leak or a double release in
    // the binding would show here.
    basic->category = nullptr;
    Collect();
    EXPECT_EQ(RefCount(category.Get()), 1u);
}

TEST_F(TaskBasicScriptTest, AValueOfAnotherKindIsAnArgumentError) {
    // The function is taken from a good value first, because the number 5 has no methods to call.
    // TaskBasic raises for it, where a Task method would return nothing.
    EXPECT_EQ(Run("local f = basic.GetId; return f(5)"), "error");
    EXPECT_EQ(Run("return basic:GetId()"), "0,42");
}

class TaskScriptTest : public testing::TaskScriptFixture {};

// GetDerivedObject asks P2SP, BitTorrent, eD2k in turn and answers the same
// task under the first family's class; a task of none answers nothing.
TEST_F(TaskScriptTest, GetDerivedObjectGivesTheFamilyClass) {
    struct Case {
        // Holds its own reference, as the pointer returned by Create is gone once the table has
        // been built.
        os::ComPtr<ITask> task;
        const char* results;
    };
    const Case cases[] = {
        {os::ComPtr<ITask>(os::ComObject<CScriptP2spTask>::Create().Get()),
         "Mabrin.Torvane.Task.P2spTask.Class"},
        {os::ComPtr<ITask>(os::ComObject<CScriptBtTask>::Create().Get()),
         "Mabrin.Torvane.Task.BtTask.Class"},
        {os::ComPtr<ITask>(os::ComObject<CScriptEmuleTask>::Create().Get()),
         "Mabrin.Torvane.Task.EmuleTask.Class"},
        {os::ComPtr<ITask>(os::ComObject<CScriptPlainTask>::Create().Get()), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.results);
        SetHolder("task", kTaskScriptClassName, c.task.Get());
        // The check for a value keeps "no result" visible as an empty string; a bare tostring
        // would turn it into "nil".
        EXPECT_EQ(Run("local derived = task:GetDerivedObject()"
                      " if derived then return tostring(derived) end"),
                  c.results);
    }
}

// A BitTorrent task value answers its parent's methods, casts back to its
// parent, and its one reference goes through the parent's "__gc".
TEST_F(TaskScriptTest, AFamilyTaskAnswersTheParentsMethodsAndIsCollectedByIt) {
    os::ComPtr<CScriptBtTask> task = os::ComObject<CScriptBtTask>::Create();
    // The cast picks the ITask base explicitly, since a family task has several interfaces and the
    // methods cast the held pointer straight back to ITask.
    SetHolder("bt", kBtTaskScriptClassName, static_cast<ITask*>(task.Get()));
    EXPECT_EQ(Run("return bt:GetSavePath()"), "0,/downloads/");
    // Goes up to the parent class and down again: the object is the same, so asking it for its
    // family finds BitTorrent once more.
    EXPECT_EQ(Run("return tostring(bt:GetBasedObject()),"
                  " tostring(bt:GetBasedObject():GetDerivedObject())"),
              "Mabrin.Torvane.Task.Class,Mabrin.Torvane.Task.BtTask.Class");
    EXPECT_EQ(Run("bt = nil"), "");
    // The values made by the casts above must be gone too, or the count below would be more than
    // the test's one reference.
    Collect();
    EXPECT_EQ(RefCount(static_cast<ITask*>(task.Get())), 1u);
}

TEST_F(TaskScriptTest, ThePartsOfATaskComeUnderTheirBaseClasses) {
    os::ComPtr<CScriptP2spTask> task = os::ComObject<CScriptP2spTask>::Create();
    SetHolder("task", kP2spTaskScriptClassName, static_cast<ITask*>(task.Get()));
    // Neither part is set on the double yet, so each getter gives its own failure code and no
    // object.
    EXPECT_EQ(Run("return task:GetExtra()"), kExtraNotLoadedText);
    EXPECT_EQ(Run("return task:GetStatusDetail()"), kEFail);
    EXPECT_EQ(Run("return task:GetName()"), "0");  // an empty name: no string
    task->extra = os::ComObject<CDoubleExtra<>>::Create();
    task->detail = os::ComPtr<ITaskStatusDetail>(
        static_cast<ITaskStatusDetail*>(os::ComObject<CScriptP2spStatusDetail>::Create().Get()));
    // The task is a P2SP one, yet its extra comes under the base class. A script that wants the
    // family's methods has to call GetDerivedObject on the part itself.
    EXPECT_EQ(Run("local hr, extra = task:GetExtra() return hr, tostring(extra)"),
              "0,Mabrin.Torvane.TaskExtra.Class");
    EXPECT_EQ(Run("local hr, detail = task:GetStatusDetail() return hr, tostring(detail)"),
              "0,Mabrin.Torvane.TaskStatusDetail.Class");
}

TEST_F(TaskScriptTest, TheOwnerMethodsGoToTheTasksOwner) {
    os::ComPtr<CScriptPlainTask> task = os::ComObject<CScriptPlainTask>::Create();
    SetHolder("task", kTaskScriptClassName, static_cast<ITask*>(task.Get()));
    EXPECT_EQ(Run("return task:SetOwnerProductId(7, true)"), "0");
    // The log shows the boolean as 1: both arguments reached the owner in their order.
    EXPECT_EQ(task->log, std::vector<std::string>{"SetOwnerProductId 7 1"});
    EXPECT_EQ(Run("return task:GetOwnerProductId()"), "0,1");
    // The 1 is S_FALSE, a real answer, unlike the missing value that an ownerless task gives
    // below.
    EXPECT_EQ(Run("return task:IsOwnerBackground()"), "1");
    // The id is checked before the owner is called, so a text in its place raises.
    EXPECT_EQ(Run("return task:SetOwnerProductId('x')"), "error");

    // Built on the same double, but its interface list names ITask alone, so asking it for
    // ITaskOwner fails.
    os::ComPtr<CScriptPlainTask> ownerless = os::ComObject<CTaskWithoutOwner>::Create();
    SetHolder("ownerless", kTaskScriptClassName, static_cast<ITask*>(ownerless.Get()));
    // Counting with select tells no value from a nil, which a plain return would blur.
    EXPECT_EQ(Run("return select('#', ownerless:GetOwnerProductId()),"
                  " select('#', ownerless:IsOwnerBackground()),"
                  " select('#', ownerless:SetOwnerProductId(1, false))"),
              "0,0,0");
}

// Argument 1 that is no task (a number, a TaskBasic) gives no values.
TEST_F(TaskScriptTest, AMethodOnAValueThatIsNoTaskAnswersNothing) {
    os::ComPtr<CScriptTaskBasic> basic = os::ComObject<CScriptTaskBasic>::Create();
    SetPlain("basic", kTaskBasicScriptClassName, static_cast<ITaskBasic*>(basic.Get()));
    os::ComPtr<CScriptPlainTask> task = os::ComObject<CScriptPlainTask>::Create();
    SetHolder("task", kTaskScriptClassName, static_cast<ITask*>(task.Get()));
    // The second case matters most: a TaskBasic is a script object too, but of another class and
    // form, and must not be read as a task.
    EXPECT_EQ(Run("local f = task.GetSavePath return select('#', f(5)), select('#', f(basic)),"
                  " select('#', task.GetDerivedObject(basic))"),
              "0,0,0");
}

class TaskStatusDetailScriptTest : public testing::TaskScriptFixture {
protected:
    // Callers cast to ITaskStatusDetail first, as the methods take the held pointer for exactly
    // that interface.
    void SetDetail(const char* global, const char* className, os::IUnknown* detail) {
        SetHolder(global, className, detail);
    }
};

// A P2SP detail under the base class answers the common getters; its P2SP
// methods only once cast to its family class, and back again.
TEST_F(TaskStatusDetailScriptTest, TheFamilyMethodsComeThroughGetDerivedObject) {
    os::ComPtr<CScriptP2spStatusDetail> detail = os::ComObject<CScriptP2spStatusDetail>::Create();
    SetDetail("detail", kTaskStatusDetailScriptClassName,
              static_cast<ITaskStatusDetail*>(detail.Get()));
    // 1099511627776 is 2 to the power of 40, too large for 32 bits; a push cut to int32_t would
    // give 0.
    EXPECT_EQ(Run("return detail:GetReceiveSize()"), "0,1099511627776");
    // The base class has no such method, so the lookup gives nil and calling it raises.
    EXPECT_EQ(Run("return detail:IsCidReceived()"), "error");
    // Left global on purpose: the chunks that follow go on using p2sp.
    EXPECT_EQ(Run("p2sp = detail:GetDerivedObject()"
                  " return tostring(p2sp), tostring(p2sp:GetBasedObject():GetDerivedObject()),"
                  " p2sp:IsCidReceived()"),
              "Mabrin.Torvane.P2spTaskStatusDetail.Class,"
              "Mabrin.Torvane.P2spTaskStatusDetail.Class,0");
    EXPECT_EQ(Run("return p2sp:GetTotalResourceCount()"), "0,5");
    EXPECT_EQ(Run("return p2sp:GetReceiveSize()"), "0,1099511627776");
    // Its own methods check the class: a base value is refused.
    EXPECT_EQ(Run("local f = detail:GetDerivedObject().IsCidReceived return f(detail)"), "error");

    // This double derives from the P2SP one but belongs to no family, so GetDerivedObject must go
    // by what the object answers and not by its C++ type.
    os::ComPtr<CScriptP2spStatusDetail> plain = os::ComObject<CScriptPlainStatusDetail>::Create();
    SetDetail("plain", kTaskStatusDetailScriptClassName,
              static_cast<ITaskStatusDetail*>(plain.Get()));
    EXPECT_EQ(Run("return select('#', plain:GetDerivedObject())"), "0");
}

TEST_F(TaskStatusDetailScriptTest, AFailedGetterGivesItsCodeAndZeroOrNoObject) {
    os::ComPtr<CScriptP2spStatusDetail> detail = os::ComObject<CScriptP2spStatusDetail>::Create();
    SetDetail("detail", kTaskStatusDetailScriptClassName,
              static_cast<ITaskStatusDetail*>(detail.Get()));
    // A failed number getter still gives a second value, 0, while a failed object getter gives
    // only its code. Scripts must therefore test the code and not the number of results.
    EXPECT_EQ(Run("return detail:GetDownloadSpeed()"), std::string(kEFail) + ",0");
    EXPECT_EQ(Run("return detail:GetTask()"), kTaskNotLoadedText);
    EXPECT_EQ(Run("return detail:IsFileCreated()"), "1");
}

class P2spTaskScriptTest : public testing::TaskScriptFixture {
protected:
    void SetUp() override {
        TaskScriptFixture::SetUp();
        // Stored under the family class from the start, so the tests reach its methods without a
        // cast.
        SetHolder("task", kP2spTaskScriptClassName, static_cast<ITask*>(task.Get()));
    }
    os::ComPtr<CScriptP2spTask> task = os::ComObject<CScriptP2spTask>::Create();
};

TEST_F(P2spTaskScriptTest, GetUrlGivesTheUrlAndItsCodePageOnlyForAUrl) {
    EXPECT_EQ(Run("return task:GetUrl()"), "0");
    task->url = u"http://files.example.com/a.bin";
    EXPECT_EQ(Run("return task:GetUrl()"), "0,http://files.example.com/a.bin,65001");
    // All 32 bits set come out as -1, because the code page is pushed as a signed number.
    task->urlCodePage = 0xFFFFFFFFu;
    EXPECT_EQ(Run("return task:GetUrl()"), "0,http://files.example.com/a.bin,-1");
}

TEST_F(P2spTaskScriptTest, ChangeUrlTakesAbsentCodePagesAsNone) {
    EXPECT_EQ(Run("return task:ChangeUrl('u', 'r')"), "0");
    EXPECT_EQ(Run("return task:ChangeUrl('u', 'r', 936)"), "0");
    // A nil holds the third place, so 936 is still read as the fourth argument and not moved
    // forward.
    EXPECT_EQ(Run("return task:ChangeUrl('u', 'r', nil, 936)"), "0");
    EXPECT_EQ(task->log, (std::vector<std::string>{"ChangeUrl u r -1 -1", "ChangeUrl u r 936 -1",
                                                   "ChangeUrl u r -1 936"}));
}

TEST_F(P2spTaskScriptTest, GetCidGivesUpperCaseHexOrNothingOnFailure) {
    // Twenty bytes, two digits each with leading zeros kept, give forty characters.
    EXPECT_EQ(Run("return task:GetCid()"), "0,A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3");
    task->idAnswer = kIdNotReceived;
    // Only the sign of the code is compared, so the test does not depend on which failure it is.
    EXPECT_EQ(Run("local hr, hex = task:GetCid() return tostring(hr < 0), hex"), "true,");
}

TEST_F(P2spTaskScriptTest, ItsOwnMethodsTakeOnlyItsOwnClass) {
    EXPECT_EQ(Run("return tostring(task:GetBasedObject()), task:IsPreDownload()"),
              "Mabrin.Torvane.Task.Class,1");
    // The parent value holds the same object, but its class is Task. The family's own methods
    // check the class exactly, whereas the parent's accept any descendant.
    EXPECT_EQ(Run("local f = task.IsPreDownload return f(task:GetBasedObject())"), "error");
}

}  // namespace
}  // namespace ZkTorvane
