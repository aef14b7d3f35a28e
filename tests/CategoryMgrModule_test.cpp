// A client of the module drives the category tree as a host does: through
// libtorvane.so and ICategoryMgr it builds a tree with passwords, shuts the
// kernel down and finds the same tree in a new kernel on the same folder, with
// the passwords sealed in the file. Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "category/CategoryInterfaces.h"
#include "category/CategoryMgrInterfaces.h"
#include "family/p2sp/P2spTaskInterfaces.h"
#include "kernel/TaskMgrInterfaces.h"
#include "kernel/TorvaneInterfaces.h"
#include "kernel/events/KernelTestSupport.h"
#include "kernel/taskmgr/TaskMgrTestSupport.h"
#include "platform/MessageLoop.h"
#include "platform/Module.h"
#include "platform/file/File.h"
#include "platform/text/Text.h"
#include "storage/category/CategoryLoadCommand.h"

namespace ZkTorvane {
namespace {

using testing::CEventLog;

// The folder of the test program with its trailing slash: "/x/bin/test" gives "/x/bin/". Without a
// slash, npos + 1 wraps to 0 and the result is empty.
std::u16string BinFolder() {
    std::u16string path = os::GetExecutablePath();
    path.resize(path.find_last_of(u'/') + 1);
    return path;
}

// The category load's callback, counted by the test.
class CClientLoadCallback final : public ICategoryLoadCallback {
public:
    HRESULT QueryInterface(const os::IID& iid, void** ppv) override {
        *ppv = nullptr;
        // The out pointer is already null at this point, so a refused query does not leave an old
        // value behind.
        if (iid != os::IUnknown::kIid && iid != ICategoryLoadCallback::kIid) return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++references; }
    // Reaching zero deletes nothing, because the test keeps the object on its stack. The count is
    // there to show whether the module gave back what it took.
    uint32_t Release() override { return --references; }
    void CategoryLoaded(os::IUnknown*, uint32_t, os::IUnknown*) override { ++categories; }
    void CategoryViewLoaded(os::IUnknown*, uint32_t, os::IUnknown*) override {}
    void Complete(os::IUnknown*, HRESULT hr, uint32_t) override {
        result = hr;
        completed = true;
    }
    uint32_t references = 0;
    int categories = 0;
    bool completed = false;
    // Starts as a failure, so that a load whose Complete never came cannot pass for a good one.
    HRESULT result = E_FAIL;
};

// Takes the getter as a member pointer, so one helper can read any text property of a category.
// The string is copied to UTF-8 before it is freed.
std::string Text(ICategory* category, HRESULT (ICategory::*get)(os::BSTR*)) {
    os::BSTR text = nullptr;
    EXPECT_EQ((category->*get)(&text), S_OK);
    std::string out = os::ToUtf8(os::BstrToString(text));
    os::SysFreeString(text);
    return out;
}

// The tree below category as "name#id[...]".
std::string Tree(ICategory* category) {
    uint32_t id = 0, count = 0;
    (void)category->GetId(&id);
    (void)category->GetChildCount(&count);
    // The id is printed as signed, so the root's 0xFFFFFFFF shows as -1.
    std::string out =
        Text(category, &ICategory::GetName) + "#" + std::to_string(static_cast<int32_t>(id));
    // A leaf ends here without brackets: "B#1" rather than "B#1[]".
    if (count == 0) return out;
    out += "[";
    for (uint32_t i = 0; i < count; ++i) {
        os::ComPtr<ICategory> child;
        EXPECT_EQ(category->GetChild(i, child.Put()), S_OK);
        // Recurses in position order, with a comma before each child but the first, so the text
        // pins down order and nesting as well as names and ids.
        out += (i ? "," : "") + Tree(child.Get());
    }
    return out + "]";
}

// A file that does not exist reads as an empty string. The tests can therefore name the journal
// and log files without knowing whether they are there.
std::string FileBytes(const std::u16string& path) {
    std::ifstream in(os::ToUtf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Holds one module and one folder per test, while kernels come and go: a test calls StartKernel
// and StopKernel in turn to see what a new kernel finds in the files of the last one.
class CategoryMgrModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_module = os::LoadLibrary(BinFolder() + u"libtorvane.so");
        ASSERT_NE(m_module, nullptr) << os::LastLoadErrorText();
        auto folder = os::CreateTemporaryDirectory(u"zk_category_client_");
        ASSERT_TRUE(folder);
        // The slash is added here because the tests append file names directly.
        m_folder = *folder + u"/";
    }
    void TearDown() override { StopKernel(); }
    // A kernel on the test's folder, started without the engine, its tree loaded.
    void StartKernel() {
        // The kernel is reached by the module's exported entry point and its class factory, the
        // way a client gets it, not by linking its classes.
        auto getClassObject = reinterpret_cast<os::DllGetClassObjectFn>(
            os::GetProcAddress(m_module, "DllGetClassObject"));
        ASSERT_NE(getClassObject, nullptr);
        os::ComPtr<os::IClassFactory> factory;
        ASSERT_EQ(getClassObject(&kTorvaneClassId, &os::IClassFactory::kIid, factory.PutVoid()),
                  S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, ITorvane::kIid, m_kernel.PutVoid()), S_OK);
        auto events = os::ComObject<CEventLog>::Create();
        // Attached before the start, so that the "Initialized" event cannot be missed.
        ASSERT_EQ(m_kernel->AttachEvent(static_cast<ITorvaneEvents*>(events.Get())), S_OK);
        ASSERT_EQ(m_kernel->InitializeInitially(m_folder.c_str()), S_OK);
        ASSERT_EQ(m_kernel->InitializeAsync(kStartWithoutEngine, nullptr, 0), S_OK);
        const auto& log = events->log;
        // The start goes on after InitializeAsync has returned. Its event arrives while this
        // thread pumps messages, so a plain wait would not see it.
        ASSERT_TRUE(os::PumpMessages(
            [&] { return std::find(log.begin(), log.end(), "Initialized") != log.end(); }, 10000));
        ASSERT_EQ(m_kernel->DetachEvent(static_cast<ITorvaneEvents*>(events.Get())), S_OK);
        ASSERT_EQ(m_kernel->GetCategoryMgr(m_categories.Put()), S_OK);
        // Lives on this stack frame, so the manager must have dropped each reference by the time
        // the function returns; the last check holds it to that.
        CClientLoadCallback loaded;
        ASSERT_EQ(m_categories->LoadInitiallyAsync(&loaded, 7), E_PENDING);
        ASSERT_TRUE(os::PumpMessages([&] { return loaded.completed; }, 10000));
        ASSERT_EQ(loaded.result, S_OK);
        ASSERT_EQ(m_categories->GetRootCategory(m_root.Put()), S_OK);
        ASSERT_EQ(loaded.references, 0u);
    }
    void StopKernel() {
        // The interfaces taken from the kernel are released before it is shut down, and the kernel
        // itself goes last. The null test lets TearDown call this again after a test has already
        // stopped its kernel.
        m_root = nullptr;
        m_categories = nullptr;
        if (m_kernel) (void)m_kernel->Uninitialize();
        m_kernel = nullptr;
    }
    os::ComPtr<ICategory> Child(ICategory* parent, int32_t position, const char16_t* name) {
        os::ComPtr<ICategory> child;
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. A failed creation thus returns null to the caller.
        EXPECT_EQ(parent->CreateChild(position, child.Put()), S_OK);
        if (child) {
            EXPECT_EQ(child->SetName(name), S_OK);
        }
        return child;
    }

    os::HMODULE m_module = nullptr;
    std::u16string m_folder;
    os::ComPtr<ITorvane> m_kernel;
    os::ComPtr<ICategoryMgr> m_categories;
    os::ComPtr<ICategory> m_root;
};

TEST_F(CategoryMgrModuleTest, TreeAndPasswordsComeBackInANewKernelSealedInTheFile) {
    const std::u16string password = u"CanaryPassword";
    const std::string passwordV2 = "CanaryPasswordV2";
    // A fatal failure inside StartKernel leaves only that function; this wrapper makes it end the
    // test too.
    ASSERT_NO_FATAL_FAILURE(StartKernel());
    // Ids follow the order of creation: A is 0, B is 1, gone is 2 and C is 3. Position -1 puts a
    // child at the end.
    os::ComPtr<ICategory> a = Child(m_root.Get(), -1, u"A");
    os::ComPtr<ICategory> b = Child(a.Get(), -1, u"B");
    os::ComPtr<ICategory> gone = Child(m_root.Get(), 0, u"gone");
    os::ComPtr<ICategory> c = Child(m_root.Get(), 1, u"C");  // gone, C, A
    // Position 0 is "gone" at this moment, which leaves C before A under the root.
    ASSERT_EQ(m_root->DestroyChild(0), S_OK);
    os::ComPtr<ICategory2> secrets;
    ASSERT_EQ(a.As(&secrets), S_OK);
    ASSERT_EQ(secrets->SetPassword(password.c_str()), S_OK);
    ASSERT_EQ(secrets->SetPasswordV2(reinterpret_cast<const uint8_t*>(passwordV2.data()),
                                     static_cast<uint32_t>(passwordV2.size())),
              S_OK);
    const std::string tree = Tree(m_root.Get());
    // The root has no name, so the text starts with its id alone.
    EXPECT_EQ(tree, "#-1[C#3,A#0[B#1]]");
    // StopKernel releases only the fixture's own pointers, so the test gives up its categories
    // first.
    a = b = gone = c = nullptr;
    secrets = nullptr;
    StopKernel();

    // The journal and the write-ahead log can hold the same content as the database file, so all
    // three are searched.
    for (const char16_t* name : {u"TaskDb.dat", u"TaskDb.dat-journal", u"TaskDb.dat-wal"}) {
        const std::string bytes = FileBytes(m_folder + name);
        EXPECT_EQ(bytes.find(passwordV2), std::string::npos);
        const std::u16string& wide = password;
        // The password is looked for in both encodings: here as UTF-16, 14 characters in 28 bytes,
        // and below as UTF-8.
        EXPECT_EQ(
            bytes.find(std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2)),
            std::string::npos);
        EXPECT_EQ(bytes.find(os::ToUtf8(password)), std::string::npos);
    }

    ASSERT_NO_FATAL_FAILURE(StartKernel());
    EXPECT_EQ(Tree(m_root.Get()), tree);
    os::ComPtr<ICategory> loaded;
    // Index 1 is A, because C comes first in the saved order.
    ASSERT_EQ(m_root->GetChild(1, loaded.Put()), S_OK);
    ASSERT_EQ(loaded.As(&secrets), S_OK);
    os::BSTR text = nullptr;
    ASSERT_EQ(secrets->GetPassword(&text), S_OK);
    EXPECT_EQ(os::BstrToString(text), password);
    os::SysFreeString(text);
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(secrets->GetPasswordV2(&bytes, &length), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), length), passwordV2);
    // These bytes go back through the interface that returned them, unlike the text above, which
    // is freed as a system string.
    EXPECT_EQ(secrets->ReleasePasswordV2Data(bytes), S_OK);
    // The stored maximum is the destroyed category's id: new ids come above it.
    os::ComPtr<ICategory> next = Child(m_root.Get(), -1, u"next");
    uint32_t id = 0;
    ASSERT_EQ(next->GetId(&id), S_OK);
    // Ids 0 to 3 were given out before the restart. The 2 of the destroyed category is not used
    // again, so the next one is 4.
    EXPECT_EQ(id, 4u);
}

// A view's load by range through the module: the start-up list's tasks sit in
// the aggregate views, and the view's load reads their rows and reports each
// task once, then Complete.
class CViewLoadLog final : public ICategoryViewLoadTaskCallback {
public:
    HRESULT QueryInterface(const os::IID& iid, void** ppv) override {
        *ppv = nullptr;
        if (iid != os::IUnknown::kIid && iid != ICategoryViewLoadTaskCallback::kIid)
            return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++references; }
    uint32_t Release() override { return --references; }
    HRESULT ItemLoaded(os::IUnknown* source, uint32_t cookie, ITask* task) override {
        // A wrong source or a null task becomes part of the entry, so the comparison of the whole
        // log catches it without checks of its own.
        log.push_back(std::string(source == expectedSource ? "" : "other source ") +
                      (task ? "ItemLoaded #" : "no task #") + std::to_string(cookie));
        return S_OK;
    }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t cookie) override {
        log.push_back("Complete " + std::to_string(result) + " #" + std::to_string(cookie));
        return S_OK;
    }
    // True only while the newest entry is a completion: rfind with position 0 tests the prefix. An
    // item reported after Complete would make it false again.
    bool Ended() const { return !log.empty() && log.back().rfind("Complete", 0) == 0; }

    os::IUnknown* expectedSource = nullptr;
    std::vector<std::string> log;
    uint32_t references = 0;
};

TEST_F(CategoryMgrModuleTest, AViewLoadsItsTasksByRange) {
    ASSERT_NO_FATAL_FAILURE(StartKernel());
    os::ComPtr<ITaskMgr> tasks;
    ASSERT_EQ(m_kernel->GetTaskMgr(tasks.Put()), S_OK);
    // Both tasks use the same url and folder and differ only in file name, yet they must count as
    // two.
    for (const char16_t* name : {u"a.bin", u"b.bin"}) {
        os::ComPtr<IP2spTask> p2sp;
        ASSERT_EQ(tasks->CreateP2spTask(u"http://host.example/file.bin", nullptr, m_folder.c_str(),
                                        name, u"", p2sp.Put()),
                  S_OK);
        os::ComPtr<ITask> task;
        ASSERT_EQ(p2sp.As(&task), S_OK);
        // Committed before the kernel stops, so that the next kernel has two tasks to find.
        ASSERT_EQ(task->Commit(), S_OK);
    }
    tasks = nullptr;
    StopKernel();

    ASSERT_NO_FATAL_FAILURE(StartKernel());
    ASSERT_EQ(m_kernel->GetTaskMgr(tasks.Put()), S_OK);
    auto list = os::ComObject<testing::CLoadCallbackLog>::Create();
    // The task list has to be loaded first; the view's count of 2 below depends on it.
    ASSERT_EQ(tasks->LoadInitiallyAsync(static_cast<ILoadInitiallyCallback*>(list.Get()), 0), S_OK);
    ASSERT_TRUE(os::PumpMessages(
        [&] { return !list->log.empty() && list->log.back().rfind("Complete", 0) == 0; }, 10000));
    list = nullptr;
    os::ComPtr<ICategoryView> view;
    ASSERT_EQ(m_categories->GetAggregateCategoryView(0, view.Put()), S_OK);
    uint32_t count = 0;
    ASSERT_EQ(view->GetTaskCount(&count), S_OK);
    ASSERT_EQ(count, 2u);
    CViewLoadLog callback;
    callback.expectedSource = view.Get();
    // The range reaches past the two tasks, and only those that exist are reported. The 7 comes
    // back as the cookie of each call.
    const HRESULT hr = view->LoadTaskAsync(0, 10, 1, &callback, 7);
    // Both answers are accepted, since the log and not the return value shows when the load has
    // ended.
    EXPECT_TRUE(hr == S_OK || hr == E_PENDING) << hr;
    ASSERT_TRUE(os::PumpMessages([&] { return callback.Ended(); }, 10000));
    EXPECT_EQ(callback.log,
              (std::vector<std::string>{"ItemLoaded #7", "ItemLoaded #7", "Complete 0 #7"}));
    // Loaded already: reported while planned, answered at once.
    callback.log.clear();
    EXPECT_EQ(view->LoadTaskAsync(1, 1, 1, &callback, 8), S_FALSE);
    EXPECT_EQ(callback.log, (std::vector<std::string>{"ItemLoaded #8", "Complete 0 #8"}));
    view = nullptr;
    tasks = nullptr;
    StopKernel();
    // Read after the shutdown, so a reference still held by the view or the kernel would show
    // here.
    EXPECT_EQ(callback.references, 0u);
}

// The private category of a user keeps the digest a login confirmed: naming
// that user again without a login changes nothing in it, and neither the
// password nor its digest is in the file in the clear.
TEST_F(CategoryMgrModuleTest, AUserSwitchedWithoutALoginLeavesThePrivatePasswordAsItWas) {
    // MD5 of the UTF-16 bytes of "pw-secret-1".
    const std::string digest = {'\x8a', '\x6e', '\xf2', '\x7e', '\xb6', '\x3c', '\x64', '\x27',
                                '\x71', '\xb5', '\xd5', '\xd7', '\x0b', '\x58', '\x76', '\x4f'};
    // Names a user and, only if asked, confirms the login. The two steps are separate so that a
    // test can leave the second out.
    const auto signIn = [&](const char16_t* name, const char16_t* id, const char16_t* password,
                            bool login) {
        os::ComPtr<ITorvane10> kernel;
        ASSERT_EQ(m_kernel->QueryInterface(ITorvane10::kIid, kernel.PutVoid()), S_OK);
        ASSERT_EQ(kernel->SetUserInfo(name, id, password), S_OK);
        if (login) {
            ASSERT_EQ(kernel->OnLogin(0), S_OK);
        }
    };
    // Returns just the result; the category itself is released on return, so nothing is left to
    // hold up StopKernel.
    const auto privateCategory = [&] {
        os::ComPtr<ICategoryMgr2> categories;
        EXPECT_EQ(m_categories.As(&categories), S_OK);
        os::ComPtr<ICategory> category;
        return categories->GetCurrentUserCategory(category.Put());
    };
    ASSERT_NO_FATAL_FAILURE(StartKernel());
    signIn(u"bob", u"1002", u"pw-secret-1", true);
    EXPECT_EQ(privateCategory(), S_OK) << "made with the confirmed digest";
    // Another user signs in between, so that naming bob again is a real change of user.
    signIn(u"alice", u"1001", u"alice-pw", true);
    // The wrong password is given without OnLogin, so it stays unconfirmed and must not replace
    // the stored digest.
    signIn(u"bob", u"1002", u"pw-forged", false);
    EXPECT_EQ(privateCategory(), E_FAIL) << "bob has not logged in";
    StopKernel();

    for (const char16_t* name : {u"TaskDb.dat", u"TaskDb.dat-journal", u"TaskDb.dat-wal"}) {
        const std::string bytes = FileBytes(m_folder + name);
        const std::u16string wide = u"pw-secret-1";
        EXPECT_EQ(
            bytes.find(std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2)),
            std::string::npos);
        EXPECT_EQ(bytes.find("pw-secret-1"), std::string::npos);
        // Searched as the 16 raw bytes, the form in which an unsealed digest would stand in the
        // file.
        EXPECT_EQ(bytes.find(digest), std::string::npos) << "the digest is sealed";
    }

    ASSERT_NO_FATAL_FAILURE(StartKernel());
    // A new kernel can only compare with what the file kept. Had "pw-forged" been stored, the
    // right password would no longer fit the category.
    signIn(u"bob", u"1002", u"pw-secret-1", true);
    EXPECT_EQ(privateCategory(), S_OK) << "the account password is still bob's own";
}

}  // namespace
}  // namespace ZkTorvane
