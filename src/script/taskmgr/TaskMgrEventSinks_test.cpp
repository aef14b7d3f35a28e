/*
 * Checks the path from an event fired by the task manager to a Lua function attached by script. A
 * test attaches listeners through taskMgr:Attach..., fires the event from C++ through the listener
 * list of its interface, and compares the lines the listeners logged. The first test goes through
 * a table of events and checks arguments, detaching and the manager's own call log. The second
 * calls a method on the object a listener receives, to show that the object is usable and not just
 * named correctly.
 */
#include "script/taskmgr/TaskMgrEventSinks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "family/bt/BtTask.h"
#include "family/bt/BtTaskStatusDetail.h"
#include "family/bt/file/BtFile.h"
#include "family/emule/EmuleTask.h"
#include "family/emule/EmuleTaskExtra.h"
#include "family/emule/EmuleTaskStatusDetail.h"
#include "family/p2sp/P2spTask.h"
#include "family/p2sp/P2spTaskStatusDetail.h"
#include "script/ScriptTestSupport.h"
#include "task/channel/ChannelInfoTestSupport.h"
#include "task/model/TaskFileOperatorInterfaces.h"

namespace ZkTorvane {
namespace {

// Real objects of each kind a family event carries, made bare: the sinks only
// query and push them.
class TaskMgrEventSinksTest : public testing::TaskMgrScriptFixture {
protected:
    // The two members that come from calls returning a result code are filled here, because
    // ASSERT_EQ returns from the function it is in and so cannot be used in a member initializer.
    // The file operator is taken from btFile, which already exists by then.
    void SetUp() override {
        TaskMgrScriptFixture::SetUp();
        ASSERT_EQ(CP2spTaskStatusDetail::Create(&p2spDetail), S_OK);
        ASSERT_EQ(btFile->GetFileOperator(fileOperator.Put()), S_OK);
    }
    // The file operator is released before the base fixture is torn down; the other objects live
    // until the fixture itself is destroyed.
    void TearDown() override {
        fileOperator = nullptr;
        TaskMgrScriptFixture::TearDown();
    }

    // Firing through this list stands for the task core raising the event, so a sink hears it only
    // while it is attached there.
    template <class I>
    CEventListenerList<I>& List() {
        return taskMgr->events.List<I>();
    }
    // Logs the arguments a listener hears, each through tostring.
    static constexpr char kLogArguments[] =
        "function(...) local t = {} for i = 1, select('#', ...) do "
        "t[i] = tostring((select(i, ...))) end log(table.concat(t, ' ')) end";

    // GoogleTest builds a new fixture for each test, so these objects are not shared between
    // tests.
    os::ComPtr<CP2spTask> p2spTask = os::ComObject<CP2spTask>::Create(nullptr);
    os::ComPtr<CBtTask> btTask = os::ComObject<CBtTask>::Create();
    os::ComPtr<CEmuleTask> emuleTask = os::ComObject<CEmuleTask>::Create();
    os::ComPtr<CP2spTaskStatusDetail> p2spDetail;
    os::ComPtr<CBtTaskStatusDetail> btDetail = os::ComObject<CBtTaskStatusDetail>::Create();
    os::ComPtr<CEmuleTaskStatusDetail> emuleDetail =
        os::ComObject<CEmuleTaskStatusDetail>::Create();
    os::ComPtr<CBtFile> btFile = os::ComObject<CBtFile>::Create(0u, nullptr);
    os::ComPtr<ITaskFileOperator4> fileOperator;
    os::ComPtr<CTestChannelInfo> channelInfo = MakeTestChannelInfo();
    os::ComPtr<CEmuleTaskExtra> extra = os::ComObject<CEmuleTaskExtra>::Create();
};

// Each event is attached by its index and by its name, raised through the
// task manager's list of its interface, heard by both listeners with the
// pushed arguments, and detached again.
TEST_F(TaskMgrEventSinksTest, EveryEventReachesItsListenersWithItsArguments) {
    // Plain interface pointers for the Fire calls; the fixture's ComPtr members keep the objects
    // alive.
    IP2spTask* p2sp = p2spTask.Get();
    IBtTask* bt = btTask.Get();
    IEmuleTask* emule = emuleTask.Get();
    IBtFile* file = btFile.Get();
    // RemoteTaskStatusChanged takes the ITaskFileOperator3 face, so it is queried from the
    // ITaskFileOperator4 the fixture holds.
    os::ComPtr<ITaskFileOperator3> operator3;
    ASSERT_EQ(fileOperator.As(&operator3), S_OK);
    const std::string p2spClass = kP2spTaskScriptClassName;
    const std::string btClass = kBtTaskScriptClassName;
    const std::string fileClass = kBtFileScriptClassName;
    const std::string operatorClass = kTaskFileOperatorScriptClassName;
    // One event: method is the part of the script name after Attach or Detach, index and event are
    // the two ways to name it, and heard is the line expected from each listener. An object
    // appears as its class name. The fire lambdas capture locals by reference, so the cases must
    // not outlive the test body.
    struct Case {
        const char* method;
        int index;
        const char* event;
        std::function<void()> fire;
        std::string heard;
    } cases[] = {
        {"P2spTaskEvent", 0, "UrlChanged",
         [&] { List<IP2spTaskEvents>().Fire(&IP2spTaskEvents::UrlChanged, p2sp); }, p2spClass},
        {"P2spTaskEvent", 1, "ExtraPropertyChanged",
         [&] { List<IP2spTaskEvents>().Fire(&IP2spTaskEvents::ExtraPropertyChanged, p2sp, 9u); },
         p2spClass + " 9"},
        {"P2spTaskStatusDetailEvent", 0, "StatusDetailChanged",
         [&] {
             // The mask has its top bit set to show that scripts receive it as a signed 32-bit
             // number: 0x80000001 is 2147483649, and less 4294967296 that is -2147483647.
             List<IP2spTaskStatusDetailEvents>().Fire(
                 &IP2spTaskStatusDetailEvents::StatusDetailChanged, p2spDetail.Get(), 0x80000001u);
         },
         std::string(kP2spTaskStatusDetailScriptClassName) + " -2147483647"},
        {"BtTaskEvent", 0, "SeedFileCopied",
         [&] { List<IBtTaskEvents>().Fire(&IBtTaskEvents::SeedFileCopied, bt); }, btClass},
        {"BtTaskEvent", 1, "DownloadFileChanged",
         [&] { List<IBtTaskEvents>().Fire(&IBtTaskEvents::DownloadFileChanged, bt); }, btClass},
        {"BtTaskEvent", 2, "TrackerUrlChanged",
         [&] { List<IBtTaskEvents>().Fire(&IBtTaskEvents::TrackerUrlChanged, bt); }, btClass},
        {"BtTaskEvent", 3, "FileTrackedChanged",
         [&] { List<IBtTaskEvents>().Fire(&IBtTaskEvents::FileTrackedChanged, bt); }, btClass},
        {"BtTaskEvent", 4, "ExtraPropertyChanged",
         [&] { List<IBtTaskEvents>().Fire(&IBtTaskEvents::ExtraPropertyChanged, bt, 12u); },
         btClass + " 12"},
        {"BtTaskEvent", 5, "SeedingFailed",
         [&] { List<IBtTaskEvents>().Fire(&IBtTaskEvents::SeedingFailed, bt); }, btClass},
        {"BtTaskEvent", 6, "DisplayNameChanged",
         [&] {
             // A null task does not suppress the event: the listeners still run and hear nil.
             List<IBtTaskEvents>().Fire(&IBtTaskEvents::DisplayNameChanged,
                                        static_cast<IBtTask*>(nullptr));
         },
         "nil"},
        {"BtTaskStatusDetailEvent", 0, "StatusDetailChanged",
         [&] {
             // 0x21 is 2 * 16 + 1, heard as 33.
             List<IBtTaskStatusDetailEvents>().Fire(&IBtTaskStatusDetailEvents::StatusDetailChanged,
                                                    btDetail.Get(), 0x21u);
         },
         std::string(kBtTaskStatusDetailScriptClassName) + " 33"},
        {"BtFileEvent", 0, "DownloadChanged",
         [&] { List<IBtFileEvents>().Fire(&IBtFileEvents::DownloadChanged, file); }, fileClass},
        {"BtFileEvent", 1, "P2spTransferingChanged",
         [&] { List<IBtFileEvents>().Fire(&IBtFileEvents::P2spTransferingChanged, file); },
         fileClass},
        {"BtFileEvent", 2, "StatusChanged",
         [&] { List<IBtFileEvents>().Fire(&IBtFileEvents::StatusChanged, file); }, fileClass},
        {"BtFileEvent", 3, "ReceiveValidSizeChanged",
         [&] { List<IBtFileEvents>().Fire(&IBtFileEvents::ReceiveValidSizeChanged, file); },
         fileClass},
        {"BtFileEvent", 4, "CidGcidReceived",
         [&] { List<IBtFileEvents>().Fire(&IBtFileEvents::CidGcidReceived, file); }, fileClass},
        {"EmuleTaskEvent", 0, "ExtraPropertyChanged",
         [&] { List<IEmuleTaskEvents>().Fire(&IEmuleTaskEvents::ExtraPropertyChanged, emule, 3u); },
         std::string(kEmuleTaskScriptClassName) + " 3"},
        {"EmuleTaskStatusDetailEvent", 0, "StatusDetailChanged",
         [&] {
             List<IEmuleTaskStatusDetailEvents>().Fire(
                 &IEmuleTaskStatusDetailEvents::StatusDetailChanged, emuleDetail.Get(), 0x40u);
         },
         std::string(kEmuleTaskStatusDetailScriptClassName) + " 64"},
        {"TaskExtraChannelInfoEvent", 0, "BlockInfoChanged",
         [&] {
             // 0x41 is 4 * 16 + 1, heard as 65.
             List<ITaskExtraChannelInfoEvents>().Fire(
                 &ITaskExtraChannelInfoEvents::BlockInfoChanged, channelInfo.Get(), 0x41u);
         },
         std::string(kTaskChannelInfoScriptClassName) + " 65"},
        {"TaskExtraEvent", 0, "AdditionFlagChanged",
         [&] {
             // The flag and the state follow the extra in that order, and the state keeps its
             // sign.
             List<ITaskExtraEvents>().Fire(&ITaskExtraEvents::AdditionFlagChanged,
                                           static_cast<ITaskExtra*>(extra.Get()), 4u, -1);
         },
         std::string(kTaskExtraScriptClassName) + " 4 -1"},
        {"TaskExtraEvent", 0, "AdditionFlagChanged",
         [&] {
             // With a null extra, nil keeps the first place, so the flag and the state stay
             // arguments 2 and 3.
             List<ITaskExtraEvents>().Fire(&ITaskExtraEvents::AdditionFlagChanged,
                                           static_cast<ITaskExtra*>(nullptr), 2u, 1);
         },
         "nil 2 1"},
        {"TaskFileOperatorEvent", 0, "RemoteTaskStatusChanged",
         [&] {
             List<ITaskFileOperatorEvents>().Fire(&ITaskFileOperatorEvents::RemoteTaskStatusChanged,
                                                  operator3.Get());
         },
         operatorClass},
        {"TaskFileOperatorEvent", 1, "HeadFirstStatusChanged",
         [&] {
             // This event has its own interface and list but shares a sink and a script class with
             // the case before it, so the expected text is the same.
             List<ITaskFileOperatorEvents2>().Fire(
                 &ITaskFileOperatorEvents2::HeadFirstStatusChanged, fileOperator.Get());
         },
         operatorClass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.event);
        // Both logs are cleared for each case, since the checks below compare their whole
        // contents.
        lines.clear();
        taskMgr->log.clear();
        // The chunk attaches two separate functions, one by index and one by name. Each attach
        // returns a code, dropped into _, and then the value needed to detach. byIndex and byName
        // are Lua globals on purpose: locals would be gone when the second Run detaches them.
        ASSERT_EQ(
            Run(std::string("_, byIndex = taskMgr:Attach") + c.method + "(" +
                std::to_string(c.index) + ", " + kLogArguments + ") _, byName = taskMgr:Attach" +
                c.method + "('" + c.event + "', " + kLogArguments + ")"),
            "");
        c.fire();
        // Two equal lines show that the index and the name lead to the same event and that each
        // listener ran once.
        EXPECT_EQ(lines, (std::vector<std::string>{c.heard, c.heard}));
        // Both detach calls must return code 0, which Run joins with a comma.
        EXPECT_EQ(Run(std::string("return taskMgr:Detach") + c.method +
                      "(byIndex), taskMgr:Detach" + c.method + "(byName)"),
                  "0,0");
        // Each attach reaches the task manager, but the two detaches together make a single
        // DetachEvent call.
        EXPECT_EQ(taskMgr->log,
                  (std::vector<std::string>{"AttachEvent", "AttachEvent", "DetachEvent"}));
        lines.clear();
        // Firing again shows that neither listener is still reachable.
        c.fire();
        EXPECT_TRUE(lines.empty()) << "heard after the detach";
    }
    // After all the cases the Lua stack must be empty, so a push left behind by any attach, event
    // or detach fails here.
    EXPECT_EQ(lua_gettop(L), 0);
}

// A family task or status detail arrives holding the common face the parent
// class's methods read, so those methods work on it.
TEST_F(TaskMgrEventSinksTest, FamilyObjectsAnswerTheirParentClassMethods) {
    // The attach text is left open after its first argument, and the loop adds the function and
    // the closing parenthesis. The first case becomes taskMgr:AttachP2spTaskEvent('UrlChanged',
    // function(o) log((o:GetCacheLockLevel())) end).
    struct Case {
        const char* attach;
        const char* call;
        std::function<void()> fire;
    } cases[] = {
        {"P2spTaskEvent('UrlChanged'", "GetCacheLockLevel",
         [&] { List<IP2spTaskEvents>().Fire(&IP2spTaskEvents::UrlChanged, p2spTask.Get()); }},
        {"BtTaskEvent('SeedFileCopied'", "GetCacheLockLevel",
         [&] { List<IBtTaskEvents>().Fire(&IBtTaskEvents::SeedFileCopied, btTask.Get()); }},
        {"EmuleTaskEvent('ExtraPropertyChanged'", "GetCacheLockLevel",
         [&] {
             // The listener declares only o, so Lua drops the property value 1 that follows the
             // task.
             List<IEmuleTaskEvents>().Fire(&IEmuleTaskEvents::ExtraPropertyChanged, emuleTask.Get(),
                                           1u);
         }},
        {"P2spTaskStatusDetailEvent(0", "GetDownloadSpeed",
         [&] {
             List<IP2spTaskStatusDetailEvents>().Fire(
                 &IP2spTaskStatusDetailEvents::StatusDetailChanged, p2spDetail.Get(), 1u);
         }},
        {"BtTaskStatusDetailEvent(0", "GetDownloadSpeed",
         [&] {
             List<IBtTaskStatusDetailEvents>().Fire(&IBtTaskStatusDetailEvents::StatusDetailChanged,
                                                    btDetail.Get(), 1u);
         }},
        {"EmuleTaskStatusDetailEvent(0", "GetDownloadSpeed",
         [&] {
             List<IEmuleTaskStatusDetailEvents>().Fire(
                 &IEmuleTaskStatusDetailEvents::StatusDetailChanged, emuleDetail.Get(), 1u);
         }},
    };
    // Listeners stay attached from case to case, which is harmless because every case uses a
    // different event.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attach);
        lines.clear();
        // The extra parentheses around the method call cut its results to the first one, so log
        // gets a single value.
        ASSERT_EQ(Run(std::string("taskMgr:Attach") + c.attach + ", function(o) log((o:" + c.call +
                      "())) end)"),
                  "");
        c.fire();
        // One line reading 0 means that the method ran on the pushed object and its first result
        // was 0 for this bare object.
        EXPECT_EQ(lines, (std::vector<std::string>{"0"}));
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
}

}  // namespace
}  // namespace ZkTorvane
