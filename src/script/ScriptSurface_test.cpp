// Every method of every class the binding registers, called with values of the
// wrong kind and size. Registration makes the process's kernel holder, which
// the registration test walks from its start: this file sorts after it, so a
// run of the whole program keeps that order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/CategoryScriptTestSupport.h"
#include "script/FileObjectsTestSupport.h"
#include "script/ScriptCallTestSupport.h"
#include "script/ScriptTestSupport.h"

namespace ZkTorvane {
namespace {

using testing::CScriptSurface;
using testing::ScriptArgs;
using testing::ScriptSelf;

// The recording kernel whose factories hand out the counted doubles of the
// file, proxy and batch classes.
class CSurfaceKernel : public testing::CRecordingKernel {
public:
    // The base class answers E_NOTIMPL to this and to most of the calls below, which would leave
    // the classes behind them without an object to call. GiveNew hands over a new double each
    // time, so a leak shows in the live counters.
    HRESULT CreateProxyInfoSetting(IProxyInfo** pp) override {
        return testing::GiveNew<testing::CDoubleProxy, IProxyInfo>(pp);
    }
    HRESULT GetHubProxy(IProxyInfo** pp) override {
        return testing::GiveNew<testing::CDoubleProxy, IProxyInfo>(pp);
    }
    // The middle out pointer is not written, and the result reported is that of the HTTPS proxy
    // alone.
    HRESULT ReadIeProxy(IProxyInfo** ppHttp, IProxyInfo**, IProxyInfo** ppHttps) override {
        (void)testing::GiveNew<testing::CDoubleProxy, IProxyInfo>(ppHttp);
        return testing::GiveNew<testing::CDoubleProxy, IProxyInfo>(ppHttps);
    }
    // A missing proxy is refused with no double made, so a script that passes none meets the
    // failure path of the binding.
    HRESULT CreateProxyVerifier(IProxyInfo* proxy, IProxyVerifier** pp) override {
        return proxy ? testing::GiveNew<testing::CDoubleProxyVerifier>(pp) : E_INVALIDARG;
    }
    HRESULT CreateBatchCallbackTracker(IBatchCallbackTracker** pp) override {
        return testing::GiveNew<testing::CDoubleBatchTracker>(pp);
    }
    HRESULT CreateBatchFileAsyncOperator(uint32_t, IBatchFileAsyncOperator** pp) override {
        return testing::GiveNew<testing::CDoubleBatchOperator>(pp);
    }
    // The paths, the count and the extension argument are ignored: a checker is handed out even
    // for an empty list.
    HRESULT CreateFileExistenceChecker(const char16_t* const*, uint32_t, const char16_t*,
                                       IFileExistenceChecker** pp) override {
        return testing::GiveNew<testing::CDoubleFileExistenceChecker>(pp);
    }
    HRESULT CreateStorageTransaction(IStorageTransaction** pp) override {
        return testing::GiveNew<testing::CDoubleStorageTransaction>(pp);
    }

protected:
    ~CSurfaceKernel() = default;
};

// Reads the present count without changing it: Release returns what is left after undoing the
// AddRef. An object with two references goes to three and back, and 2 is returned. It never
// touches zero on the way.
uint32_t Refs(os::IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// Builds on the plain script fixture but swaps in a kernel with more factories, and gives the
// holder both manager holders ready made. The inherited TearDown works on the same kernel and
// holder members, so these must stay set until then.
class ScriptSurfaceTest : public testing::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // The member is typed as the base double, so a second pointer is built from the raw one.
        // It takes its own reference before the temporary drops the first at the end of the
        // statement.
        kernel =
            os::ComPtr<testing::CRecordingKernel>(os::ComObject<CSurfaceKernel>::Create().Get());
        // The new holder gets its own reference to the new kernel through the QueryInterface
        // below. The surface is later given this holder, not the one the base fixture made.
        holder = std::make_unique<CTorvaneScriptHolder>();
        (void)static_cast<ITorvane*>(kernel.Get())
            ->QueryInterface(ITorvane::kIid, holder->KernelOut());
        manager = os::ComObject<testing::CDoubleTaskMgr>::Create();
        // The manager holder is put in place directly, because the kernel double answers E_NOTIMPL
        // when asked for a task manager. It adds a reference to the one the test keeps, which
        // gives the 2 checked at the end.
        holder->taskMgr = std::make_unique<CTaskMgrScriptHolder>(manager.Get());
        categoryMgr = os::ComObject<testing::CDoubleCategoryMgr>::Create();
        holder->categoryMgr = std::make_unique<CCategoryMgrScriptHolder>(categoryMgr.Get());
    }
    // Two full collections, since a finalizer run in the first can let go of objects that only the
    // second can take, and Lua frees finalized userdata in a later cycle than the one that ran
    // "__gc". What remains is held by something other than garbage.
    int LiveDoublesAfterCollection() {
        lua_gc(L, LUA_GCCOLLECT, 0);
        lua_gc(L, LUA_GCCOLLECT, 0);
        return testing::g_liveDoubles + testing::g_liveFamilyDoubles;
    }

    os::ComPtr<testing::CDoubleTaskMgr> manager;
    os::ComPtr<testing::CDoubleCategoryMgr> categoryMgr;
    // Filled by the surface's callback and judged once at the end, so one broken call does not
    // hide the ones after it.
    std::vector<std::string> failures;
};

// Each call raises a script error or returns what it pushed, shows no value in
// its error, and leaves every double it was handed collectable; the doubles and
// the kernel keep the references they had.
TEST_F(ScriptSurfaceTest, EveryMethodEndsInAnErrorOrAReturnAndLeaksNothing) {
    std::vector<std::string> unreached;
    {
        // The surface lives in an inner block so that it is gone before the final counts are
        // taken.
        CScriptSurface surface(L, holder.get(),
                               [&](const std::string& failure) { failures.push_back(failure); });
        testing::KeepFileObjects(L, &surface);
        surface.Discover();
        // The classes listed here must have a live object, or the test fails. Without this list a
        // class that lost its object would quietly drop to the wrong-self calls only, since the
        // loop below merely notes it in unreached.
        for (const char* name : {kTorvaneScriptClassName,
                                 kTaskMgrScriptClassName,
                                 kTaskBasicScriptClassName,
                                 kTaskScriptClassName,
                                 kP2spTaskScriptClassName,
                                 kTaskStatusDetailScriptClassName,
                                 kBtTaskScriptClassName,
                                 kBtTaskExtraScriptClassName,
                                 kBtTaskStatusDetailScriptClassName,
                                 kBtFileScriptClassName,
                                 kBtSeedFileParserScriptClassName,
                                 kBtSeedFileInfoScriptClassName,
                                 kFileInfoListScriptClassName,
                                 kFileInfoScriptClassName,
                                 kBtMagnetDownloaderScriptClassName,
                                 kBtTaskImporterScriptClassName,
                                 kBtTaskImporterResultScriptClassName,
                                 kEmuleTaskScriptClassName,
                                 kEmuleTaskExtraScriptClassName,
                                 kEmuleTaskStatusDetailScriptClassName,
                                 kEd2kUrlInfoScriptClassName,
                                 kEmuleTaskImporterScriptClassName,
                                 kEmuleTaskImporterResultScriptClassName,
                                 kP2spTaskExtraScriptClassName,
                                 kP2spTaskImporterScriptClassName,
                                 kP2spTaskImporterResultScriptClassName,
                                 kUrlInfoScriptClassName,
                                 kUrlInfoSettingScriptClassName,
                                 kP2spDownloadHelperScriptClassName,
                                 kBtDownloadHelperScriptClassName,
                                 kEmuleDownloadHelperScriptClassName,
                                 kCategoryMgrScriptClassName,
                                 kCategoryScriptClassName,
                                 kCategoryViewScriptClassName,
                                 kEnumCategoryScriptClassName,
                                 kEnumCategoryViewScriptClassName,
                                 kCategoryViewDescriptionScriptClassName,
                                 kCategoryViewSubsetFilterScriptClassName,
                                 kCategoryViewSubsetFilter2ScriptClassName,
                                 kCategoryViewTaskGroupScriptClassName,
                                 kTaskExtraScriptClassName,
                                 kTaskFileOperatorScriptClassName,
                                 kResourceStatusDetailScriptClassName,
                                 kVipServerInfoScriptClassName,
                                 kVipServerInfoSettingScriptClassName,
                                 kVipPeerInfoScriptClassName,
                                 kVipPeerInfoSettingScriptClassName,
                                 kVipResourceInfoScriptClassName,
                                 kVipResourceInfoListScriptClassName,
                                 kTaskChannelInfoScriptClassName,
                                 kTaskChannelDetailScriptClassName,
                                 kProxyInfoScriptClassName,
                                 kProxyInfoSettingScriptClassName,
                                 kProxyVerifierScriptClassName,
                                 kBatchCallbackTrackerScriptClassName,
                                 kBatchFileAsyncOperatorScriptClassName,
                                 kFileExistenceCheckerScriptClassName,
                                 kStorageTransactionScriptClassName})
            EXPECT_TRUE(surface.HasObject(name)) << name;

        for (const auto& [name, scriptClass] : surface.Classes()) {
            const bool reached = surface.HasObject(name);
            if (!reached) unreached.push_back(name);
            for (const auto& method : surface.MethodsOf(name)) {
                // The counts are taken anew for each method, so a leak is charged to the method
                // that caused it and does not spoil the checks of the next one. Objects the
                // surface itself keeps are in both counts and cancel out.
                const int live = LiveDoublesAfterCollection();
                const uint32_t managerRefs = Refs(static_cast<ITaskMgr*>(manager.Get()));
                const uint32_t categoryMgrRefs =
                    Refs(static_cast<ICategoryMgr*>(categoryMgr.Get()));
                const uint32_t kernelRefs = Refs(static_cast<ITorvane*>(kernel.Get()));
                // These calls need no object of the class, so they run for unreached classes too.
                for (ScriptSelf self :
                     {ScriptSelf::None, ScriptSelf::Nil, ScriptSelf::Number, ScriptSelf::OtherClass,
                      ScriptSelf::ForeignUserdata, ScriptSelf::ForgedObject})
                    surface.Call(name, method, self, {});
                if (reached) {
                    surface.Call(name, method, ScriptSelf::Object, {});
                    // Moves each bad value through the argument positions 1 to 8, with filler
                    // values ahead of it, so that checks of later arguments are reached once the
                    // earlier ones pass.
                    for (const testing::BadValue& value : testing::kBadValues)
                        for (const testing::BadValue& filler : testing::kFillers)
                            for (size_t before = 0; before < 8; ++before) {
                                // With before = 2 the call gets filler, filler, value. With before
                                // = 0 the filler plays no part, and the same call is repeated for
                                // each filler.
                                ScriptArgs args(before, &filler);
                                args.push_back(&value);
                                surface.Call(name, method, ScriptSelf::Object, args);
                            }
                }
                const std::string where = name + ":" + method.first;
                // Compared after all calls of the method, not after each one: two full collections
                // per call would be a heavy price for the number of combinations.
                EXPECT_EQ(LiveDoublesAfterCollection(), live) << where << " leaks a double";
                EXPECT_EQ(Refs(static_cast<ITaskMgr*>(manager.Get())), managerRefs) << where;
                EXPECT_EQ(Refs(static_cast<ICategoryMgr*>(categoryMgr.Get())), categoryMgrRefs)
                    << where;
                EXPECT_EQ(Refs(static_cast<ITorvane*>(kernel.Get())), kernelRefs) << where;
            }
            if (reached) surface.CheckCookies(name);
        }
        // The objects the surface keeps would hold doubles alive past this block, so they are
        // dropped before the final count.
        surface.DropObjects();
    }
    // The test's references and the two manager holders' are all that stay.
    EXPECT_EQ(LiveDoublesAfterCollection(), 2);
    // One reference is the test's own member, the other that of the manager holder inside the
    // Torvane holder.
    EXPECT_EQ(Refs(static_cast<ITaskMgr*>(manager.Get())), 2u);
    EXPECT_EQ(Refs(static_cast<ICategoryMgr*>(categoryMgr.Get())), 2u);
    std::string shown;
    // Caps the message at 40 entries; the full number is given in front of it.
    for (size_t i = 0; i < failures.size() && i < 40; ++i) shown += failures[i] + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " broken calls, first:\n" << shown;
    std::string names;
    for (const std::string& name : unreached) names += name + " ";
    // Classes without an object do not fail the test by themselves. Their names go into the test's
    // report as a property, so a loss of coverage can be seen there.
    RecordProperty("ClassesWithoutAnObject", names);
}

}  // namespace
}  // namespace ZkTorvane
