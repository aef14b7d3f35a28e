/*
 * Checks what RegisterScriptEnvironment hands to a script runtime and how the one kernel of the
 * process comes into being. The table tests pass RecordGlobal and RecordClass in place of the
 * runtime's own functions, so a registration run ends up as a list in g_registered, which is then
 * compared by position with the expected tables. Position 0 there is the global object, and class
 * row i of the tables sits at position i + 1. The last test puts GetClassObject in as the kernel's
 * entry and counts its calls through g_factoryCalls. That counter is shared and not reset, so no
 * earlier test of the process may have asked for the kernel.
 */
#include "script/ScriptRegistration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "script/ScriptTestSupport.h"

namespace ZkTorvane {
namespace {

// Counts entries into GetClassObject. The kernel test expects 0 when it starts and 1 at its end,
// so it breaks as soon as another test in the process makes the kernel through this entry first.
int g_factoryCalls = 0;
testing::CRecordingKernel* g_kernel = nullptr;

// Class factory behind GetClassObject: every CreateInstance makes a fresh recording kernel, so the
// kernel's uniqueness has to come from the code under test and not from here. The protected
// destructor leaves its lifetime to reference counting.
class CFactory : public os::IClassFactory {
public:
    using Interfaces = os::InterfaceMap<os::IClassFactory>;
    HRESULT CreateInstance(os::IUnknown* outer, const os::IID& iid, void** ppv) override {
        // Aggregation is refused before a kernel is made, and ppv is left unwritten.
        if (outer) return E_INVALIDARG;
        os::ComPtr<testing::CRecordingKernel> kernel =
            os::ComObject<testing::CRecordingKernel>::Create();
        g_kernel = kernel.Get();
        // The caller's reference comes from QueryInterface. The local pointer gives its own back
        // on return, so a kernel that does not answer iid is destroyed here, and one that does
        // starts with a single outside reference.
        return static_cast<ITorvane*>(kernel.Get())->QueryInterface(iid, ppv);
    }
    HRESULT LockServer(bool) override { return S_OK; }

protected:
    ~CFactory() = default;
};

// Stands in for the kernel library's class object entry. Both clsid and iid are read through their
// pointers, so neither may be null.
HRESULT GetClassObject(const os::CLSID* clsid, const os::IID* iid, void** ppv) {
    // Counted before the class id is compared, so that a request for a wrong class shows in the
    // count too.
    ++g_factoryCalls;
    if (*clsid != kTorvaneClassId) return E_FAIL;
    // The temporary pointer holds the factory until the end of the statement, by which time
    // QueryInterface has taken the reference that ppv carries away.
    return os::ComObject<CFactory>::Create()->QueryInterface(*iid, ppv);
}

// What a recording runtime hears: the global object, then one entry per class.
struct Registration {
    std::string name;
    // Points at the registered table itself, not at a copy. The tests read it after registration
    // has returned, so the tables have to live on; they end at an entry whose name is null.
    const ZKLRT_Method* methods;
    std::string parent;  // "" for none
};
// Grows in call order and is shared by the tests, so each one that reads it clears it first.
std::vector<Registration> g_registered;
ZKLRT_GlobalObject g_global{};
int g_globalCalls = 0;

int RecordGlobal(ZKLRT_Env, ZKLRT_GlobalObject object) {
    ++g_globalCalls;
    g_global = object;
    // The global object is recorded like a class without a parent, which lets one list show that
    // it comes before the classes.
    g_registered.push_back({object.name, object.methods, ""});
    return 1;
}
int RecordClass(ZKLRT_Env, const char* name, const ZKLRT_Method* methods, const char* parent,
                uintptr_t) {
    // A null parent becomes "", because a std::string may not be built from null and because "" is
    // what kNone compares equal to.
    g_registered.push_back({name, methods, parent ? parent : ""});
    return 1;
}

// Walks to the entry with the null name, so the table must not be null and must have that end
// entry. Names are compared exactly, case included.
bool HasMethod(const ZKLRT_Method* methods, const char* name) {
    for (const ZKLRT_Method* m = methods; m->name; ++m)
        if (std::strcmp(m->name, name) == 0) return true;
    return false;
}
// Counts entries, not distinct names: a name listed twice adds two, as it does in the global
// object's 160.
int MethodCount(const ZKLRT_Method* methods) {
    int n = 0;
    while (methods[n].name) ++n;
    return n;
}

// The classes in the order a host sees them registered, with their parents.
struct ExpectedClass {
    const char* name;
    const char* parent;
};
// An empty string and not a null pointer, since the order test reads the parent's first character
// to tell a derived class.
constexpr const char* kNone = "";
// The row number ties this table to kMethodCounts, and plus one to g_registered and the rows of
// kCounts, so a class put in the middle shifts all of them. A child may stand before its parent:
// VipPeerInfoSetting comes ahead of VipPeerInfo.
constexpr ExpectedClass kExpectedClasses[] = {
    {"Mabrin.Torvane.P2spDownloadHelper.Class", kNone},
    {"Mabrin.Torvane.BtDownloadHelper.Class", kNone},
    {"Mabrin.Torvane.EmuleDownloadHelper.Class", kNone},
    {"Mabrin.Torvane.UrlInfo.Class", kNone},
    {"Mabrin.Torvane.P2spTaskImporter.Class", kNone},
    {"Mabrin.Torvane.P2spTaskImporterResult.Class", kNone},
    {"Mabrin.Torvane.UrlInfoSetting.Class", "Mabrin.Torvane.UrlInfo.Class"},
    {"Mabrin.Torvane.TaskMgr.Class", kNone},
    {"Mabrin.Torvane.TaskBasic.Class", kNone},
    {"Mabrin.Torvane.Task.Class", kNone},
    {"Mabrin.Torvane.TaskExtra.Class", kNone},
    {"Mabrin.Torvane.TaskPropertyList.Class", kNone},
    {"Mabrin.Torvane.ProxyInfo.Class", kNone},
    {"Mabrin.Torvane.Task.P2spTask.Class", "Mabrin.Torvane.Task.Class"},
    {"Mabrin.Torvane.P2spTaskExtra.Class", "Mabrin.Torvane.TaskExtra.Class"},
    {"Mabrin.Torvane.EnumTask.Class", kNone},
    {"Mabrin.Torvane.TaskFileOperator.Class", kNone},
    {"Mabrin.Torvane.TaskStatusDetail.Class", kNone},
    {"Mabrin.Torvane.P2spTaskStatusDetail.Class", "Mabrin.Torvane.TaskStatusDetail.Class"},
    {"Mabrin.Torvane.CategoryMgr.Class", kNone},
    {"Mabrin.Torvane.Category.Class", kNone},
    {"Mabrin.Torvane.CategoryView.Class", kNone},
    {"Mabrin.Torvane.EnumCategory.Class", kNone},
    {"Mabrin.Torvane.EnumCategoryView.Class", kNone},
    {"Mabrin.Torvane.CategoryMovingFileTaskInserter.Class", kNone},
    {"Mabrin.Torvane.Task.BtTask.Class", "Mabrin.Torvane.Task.Class"},
    {"Mabrin.Torvane.Task.BtTaskExtra.Class", "Mabrin.Torvane.TaskExtra.Class"},
    {"Mabrin.Torvane.BtTaskImporter.Class", kNone},
    {"Mabrin.Torvane.BtTaskImporterResult.Class", kNone},
    {"Mabrin.Torvane.BtFile.Class", kNone},
    {"Mabrin.Torvane.BtMagnetDownloader.Class", kNone},
    {"Mabrin.Torvane.Task.EmuleTask.Class", "Mabrin.Torvane.Task.Class"},
    {"Mabrin.Torvane.EmuleTaskExtra.Class", "Mabrin.Torvane.TaskExtra.Class"},
    {"Mabrin.Torvane.EmuleTaskImporter.Class", kNone},
    {"Mabrin.Torvane.EmuleTaskImporterResult.Class", kNone},
    {"Mabrin.Torvane.EmuleTaskStatusDetail.Class", "Mabrin.Torvane.TaskStatusDetail.Class"},
    {"Mabrin.Torvane.FileInfo.Class", kNone},
    {"Mabrin.Torvane.FileInfoList.Class", kNone},
    {"Mabrin.Torvane.BtSeedFileInfo.Class", kNone},
    {"Mabrin.Torvane.BtTaskStatusDetail.Class", "Mabrin.Torvane.TaskStatusDetail.Class"},
    {"Mabrin.Torvane.BtSeedFileParser.Class", kNone},
    {"Mabrin.Torvane.Ed2kUrlInfo.Class", kNone},
    {"Mabrin.Torvane.StorageTransaction.Class", kNone},
    {"Mabrin.Torvane.ProxyInfoSetting.Class", "Mabrin.Torvane.ProxyInfo.Class"},
    {"Mabrin.Torvane.ProxyVerifier.Class", kNone},
    {"Mabrin.Torvane.TaskChannelInfo.Class", kNone},
    {"Mabrin.Torvane.VipResourceInfoList.Class", kNone},
    {"Mabrin.Torvane.VipResourceInfo.Class", kNone},
    {"Mabrin.Torvane.CategoryViewSubsetFilter.Class", kNone},
    {"Mabrin.Torvane.FileExistenceChecker.Class", kNone},
    {"Mabrin.Torvane.CategoryViewTaskGroup.Class", kNone},
    {"Mabrin.Torvane.TaskChannelDetail.Class", kNone},
    {"Mabrin.Torvane.BatchFileAsyncOperator.Class", kNone},
    {"Mabrin.Torvane.VipPeerInfoSetting.Class", "Mabrin.Torvane.VipPeerInfo.Class"},
    {"Mabrin.Torvane.VipPeerInfo.Class", kNone},
    {"Mabrin.Torvane.VipServerInfoSetting.Class", "Mabrin.Torvane.VipServerInfo.Class"},
    {"Mabrin.Torvane.VipServerInfo.Class", kNone},
    {"Mabrin.Torvane.CategoryViewSubsetFilter2.Class", kNone},
    {"Mabrin.Torvane.Category.View.Description.Class", kNone},
    {"Mabrin.Torvane.BatchCallbackTracker.Class", kNone},
    {"Mabrin.Torvane.ResourceStatusDetail.Class", kNone},
};

TEST(ScriptRegistrationTest, ANullEnvironmentRegistersNothing) {
    g_registered.clear();
    EXPECT_EQ(RegisterScriptEnvironment(nullptr, {RecordGlobal, RecordClass}), 1);
    EXPECT_TRUE(g_registered.empty());
}

// The global object first, then every class in order, 13 of them with their
// parents, and each table in its class's form: a parent answers
// GetDerivedObject (UrlInfo excepted), a child GetBasedObject and no "__gc"
// of its own, the two event holders no "__gc" at all.
TEST(ScriptRegistrationTest, TheGlobalObjectAndThe61ClassesAreRegisteredInOrder) {
    g_registered.clear();
    g_globalCalls = 0;
    // Only the address is used, as a state that is not null. The recorders ignore their
    // environment argument, so this holds as long as registration passes the pointer on without
    // reading through it.
    int env = 0;
    EXPECT_EQ(
        RegisterScriptEnvironment(reinterpret_cast<lua_State*>(&env), {RecordGlobal, RecordClass}),
        1);
    // Fatal, because the loop below indexes by position and would read past the end of a shorter
    // list. With 61 classes the size is 62.
    ASSERT_EQ(g_registered.size(), 1u + std::size(kExpectedClasses));
    EXPECT_EQ(g_globalCalls, 1);
    EXPECT_EQ(g_registered[0].name, "Mabrin.Torvane.Torvane");
    EXPECT_STREQ(g_global.className, "Mabrin.Torvane.Torvane.Class");
    EXPECT_EQ(g_global.getter, &GetTorvaneScriptObject);
    EXPECT_EQ(g_global.reserved1, 0u);
    EXPECT_EQ(g_global.reserved2, 0u);

    int withParent = 0;
    for (size_t i = 0; i < std::size(kExpectedClasses); ++i) {
        const Registration& r = g_registered[i + 1];
        const ExpectedClass& expected = kExpectedClasses[i];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(r.name, expected.name);
        EXPECT_EQ(r.parent, expected.parent);
        ASSERT_NE(r.methods, nullptr);
        // UrlInfoSetting names UrlInfo as its parent, so derived is true: it must have
        // GetBasedObject and must lack "__gc". UrlInfo has an empty parent and gives the reverse
        // on both.
        const bool derived = *expected.parent != '\0';
        const bool eventHolder = r.name == "Mabrin.Torvane.TaskMgr.Class" ||
                                 r.name == "Mabrin.Torvane.CategoryMgr.Class";
        // Its values live until the script deletes them.
        const bool deletedByScript = r.name == "Mabrin.Torvane.BtMagnetDownloader.Class";
        // Worked out from the parent column, so a new child row makes its parent subject to the
        // GetDerivedObject check with no second list to keep.
        bool isParent = false;
        for (const ExpectedClass& other : kExpectedClasses)
            isParent = isParent || r.name == other.parent;
        withParent += derived;
        // The moving-file task inserter's values are never collected either.
        const bool uncollected =
            eventHolder || r.name == "Mabrin.Torvane.CategoryMovingFileTaskInserter.Class";
        // Compares for equality, so a "__gc" that should not be there fails just as a missing one
        // does.
        EXPECT_EQ(HasMethod(r.methods, "__gc"), !derived && !uncollected && !deletedByScript);
        EXPECT_EQ(HasMethod(r.methods, "GetBasedObject"), derived);
        EXPECT_EQ(HasMethod(r.methods, "GetDerivedObject"),
                  isParent && r.name != "Mabrin.Torvane.UrlInfo.Class");
    }
    EXPECT_EQ(withParent, 13);

    // The complete tables of the task, category and view classes.
    const std::pair<size_t, int> kCounts[] = {
        {9, 23},  {10, 24}, {12, 4}, {14, 12}, {18, 13}, {19, 9}, {20, 22}, {21, 36},
        {22, 27}, {23, 5},  {24, 5}, {25, 8},  {49, 7},  {51, 7}, {58, 6},  {59, 10}};
    // Rows here count the global object as 0: row 9 is TaskBasic, which is index 8 in
    // kExpectedClasses, with 23 methods.
    for (const auto& [row, count] : kCounts)
        EXPECT_EQ(MethodCount(g_registered[row].methods), count) << g_registered[row].name;
}

// Each class's number of methods, in registration order.
constexpr int kMethodCounts[] = {6,  11, 24, 8,  3,  4,  8,  42, 23, 24, 48, 4, 7, 12, 30, 5,
                                 36, 13, 9,  22, 36, 27, 5,  5,  8,  10, 13, 6, 3, 13, 7,  10,
                                 4,  6,  3,  8,  6,  3,  6,  8,  3,  4,  5,  6, 3, 17, 3,  3,
                                 7,  4,  7,  4,  10, 12, 13, 5,  6,  6,  10, 7, 9};
// Catches a class added to one table only. Two swapped counts pass here and show up in the test
// below.
static_assert(std::size(kMethodCounts) == std::size(kExpectedClasses));

// The global object and every class have their full tables, a class with no
// name twice; the P2SP helper keeps a "__gc" beyond its table, so that its
// values give their references back.
TEST(ScriptRegistrationTest, EveryClassHasItsFullMethodTable) {
    g_registered.clear();
    int env = 0;
    (void)RegisterScriptEnvironment(reinterpret_cast<lua_State*>(&env),
                                    {RecordGlobal, RecordClass});
    ASSERT_EQ(g_registered.size(), 1u + std::size(kExpectedClasses));
    // The global object: 160 entries, GetDownloadSpeedLimit twice.
    EXPECT_EQ(MethodCount(g_registered[0].methods), 160);
    for (size_t i = 0; i < std::size(kExpectedClasses); ++i) {
        const Registration& r = g_registered[i + 1];
        SCOPED_TRACE(r.name);
        const bool extraGc = r.name == "Mabrin.Torvane.P2spDownloadHelper.Class";
        // The first class has 6 methods in the table and one "__gc" on top, so 7 are expected; for
        // the others the table's number stands as it is.
        EXPECT_EQ(MethodCount(r.methods), kMethodCounts[i] + (extraGc ? 1 : 0));
        // A new set for each class, so two classes may share a method name. The global object, at
        // position 0, is not looped over, which leaves room for its repeated entry.
        std::set<std::string> names;
        for (const ZKLRT_Method* m = r.methods; m->name; ++m)
            EXPECT_TRUE(names.insert(m->name).second) << m->name << " twice";
    }
}

// The process holds one kernel holder, so one test walks its whole life.
TEST(ScriptRegistrationTest, TheKernelIsMadeOnceAndHandedOutWithAReferenceEach) {
    // Has to come before the first request for the kernel, as that request goes through this
    // entry.
    SetKernelClassObjectEntry(&GetClassObject);
    EXPECT_EQ(RegisterScriptEnvironment(nullptr), 1);
    EXPECT_EQ(g_factoryCalls, 0);
    // A null out pointer is answered with 0 before the kernel is made, which the unchanged count
    // on the next line shows.
    EXPECT_EQ(GetTorvaneForCaller(nullptr), 0);
    EXPECT_EQ(g_factoryCalls, 0);

    ITorvane* first = nullptr;
    ITorvane* second = nullptr;
    ASSERT_EQ(GetTorvaneForCaller(&first), 1);
    ASSERT_EQ(GetTorvaneForCaller(&second), 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(g_factoryCalls, 1);
    EXPECT_EQ(GetTorvaneScriptObject(nullptr), GetTorvaneScriptObject(nullptr));
    // The holder's reference and the two handed out.
    EXPECT_EQ(first->AddRef(), 4u);
    (void)os::ComPtr<ITorvane>::Adopt(first);
    (void)os::ComPtr<ITorvane>::Adopt(first);
    (void)os::ComPtr<ITorvane>::Adopt(second);

    // A script environment sees the same holder as its global object.
    lua_State* L = luaL_newstate();
    EXPECT_EQ(RegisterScriptEnvironment(L), 1);
    lua_getglobal(L, "Mabrin.Torvane.Torvane");
    // The userdata stores a pointer to the native object, so one dereference gives the holder.
    // luaL_checkudata also proves the class, since it raises an error for another metatable.
    EXPECT_EQ(*static_cast<void**>(luaL_checkudata(L, -1, "Mabrin.Torvane.Torvane.Class")),
              GetTorvaneScriptObject(nullptr));
    lua_close(L);
    // Neither registering in a real state nor closing that state made a second kernel.
    EXPECT_EQ(g_factoryCalls, 1);
}

}  // namespace
}  // namespace ZkTorvane
