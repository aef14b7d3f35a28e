#include "script/ScriptRegistration.h"

#include <gtest/gtest.h>

#include "script/ScriptTestSupport.h"

namespace ZkTorvane {
namespace {

int g_factoryCalls = 0;
testing::CRecordingKernel* g_kernel = nullptr;

class CFactory : public os::IClassFactory {
public:
    using Interfaces = os::InterfaceMap<os::IClassFactory>;
    HRESULT CreateInstance(os::IUnknown* outer, const os::IID& iid, void** ppv) override {
        if (outer) return E_INVALIDARG;
        os::ComPtr<testing::CRecordingKernel> kernel =
            os::ComObject<testing::CRecordingKernel>::Create();
        g_kernel = kernel.Get();
        return static_cast<ITorvane*>(kernel.Get())->QueryInterface(iid, ppv);
    }
    HRESULT LockServer(bool) override { return S_OK; }

protected:
    ~CFactory() = default;
};

HRESULT GetClassObject(const os::CLSID* clsid, const os::IID* iid, void** ppv) {
    ++g_factoryCalls;
    if (*clsid != kTorvaneClassId) return E_FAIL;
    return os::ComObject<CFactory>::Create()->QueryInterface(*iid, ppv);
}

// The process holds one kernel holder, so one test walks its whole life.
TEST(ScriptRegistrationTest, TheKernelIsMadeOnceAndHandedOutWithAReferenceEach) {
    SetKernelClassObjectEntry(&GetClassObject);
    EXPECT_EQ(RegisterScriptEnvironment(nullptr), 1);
    EXPECT_EQ(g_factoryCalls, 0);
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
    EXPECT_EQ(*static_cast<void**>(luaL_checkudata(L, -1, "Mabrin.Torvane.Torvane.Class")),
              GetTorvaneScriptObject(nullptr));
    lua_close(L);
    EXPECT_EQ(g_factoryCalls, 1);
}

}  // namespace
}  // namespace ZkTorvane
