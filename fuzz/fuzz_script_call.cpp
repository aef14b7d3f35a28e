// Bytes as script calls: each call is (class, method, argument 1, arguments)
// over every class the binding registers, on doubles of the task objects. A
// call must end in a script error or a return; after each input every double a
// call handed out has been collected again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "script/CategoryScriptTestSupport.h"
#include "script/FileObjectsTestSupport.h"
#include "script/ScriptCallTestSupport.h"

using namespace ZkTorvane;
using namespace ZkTorvane::testing;

namespace {

void Abort(const std::string& failure) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    std::abort();
}

// One state for the whole run: the binding, its global object without a
// kernel (each of its methods answers E_FAIL), the TaskMgr and CategoryMgr
// objects on doubles, doubles of the file, proxy and batch classes, and the
// objects found from them.
struct Surface {
    Surface() {
        L = luaL_newstate();
        manager = os::ComObject<CDoubleTaskMgr>::Create();
        holder = std::make_unique<CTorvaneScriptHolder>();
        holder->taskMgr = std::make_unique<CTaskMgrScriptHolder>(manager.Get());
        categoryMgr = os::ComObject<CDoubleCategoryMgr>::Create();
        holder->categoryMgr = std::make_unique<CCategoryMgrScriptHolder>(categoryMgr.Get());
        surface = std::make_unique<CScriptSurface>(L, holder.get(), Abort);
        KeepFileObjects(L, surface.get());
        surface->Discover();
        for (const auto& [name, c] : surface->Classes())
            if (!surface->MethodsOf(name).empty()) classes.push_back(name);
        lua_gc(L, LUA_GCCOLLECT, 0);
        baseline = g_liveDoubles + g_liveFamilyDoubles;
    }

    lua_State* L = nullptr;
    os::ComPtr<CDoubleTaskMgr> manager;
    os::ComPtr<CDoubleCategoryMgr> categoryMgr;
    std::unique_ptr<CTorvaneScriptHolder> holder;
    std::unique_ptr<CScriptSurface> surface;
    std::vector<std::string> classes;
    int baseline = 0;
};

// Reads the input front to back; past its end every read gives 0.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool AtEnd() const { return m_at >= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::string Bytes(size_t count) {
        const size_t take = std::min(count, m_size - std::min(m_at, m_size));
        std::string bytes(reinterpret_cast<const char*>(m_data + m_at), take);
        m_at += take;
        return bytes;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

constexpr size_t kBadCount = sizeof(kBadValues) / sizeof(kBadValues[0]);
constexpr size_t kFillerCount = sizeof(kFillers) / sizeof(kFillers[0]);

// One argument: a listed value, a number of the input's eight bytes, an
// integer of one byte, or a string of the input's bytes.
void PushArgument(lua_State* L, Reader& in) {
    const uint8_t kind = in.Byte();
    if (kind < 0x80) {
        const size_t index = kind % (kBadCount + kFillerCount);
        (index < kBadCount ? kBadValues[index] : kFillers[index - kBadCount]).push(L);
    } else if (kind < 0xA0) {
        const std::string bytes = in.Bytes(8);
        double number = 0;
        std::memcpy(&number, bytes.data(), std::min(bytes.size(), sizeof number));
        lua_pushnumber(L, number);
    } else if (kind < 0xC0) {
        lua_pushinteger(L, static_cast<int8_t>(in.Byte()));
    } else {
        const std::string bytes = in.Bytes(in.Byte() % 64);
        lua_pushlstring(L, bytes.data(), bytes.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Surface* s = new Surface();
    lua_State* L = s->L;
    Reader in(data, size);
    for (int calls = 0; calls < 16 && !in.AtEnd(); ++calls) {
        const std::string& name = s->classes[in.Byte() % s->classes.size()];
        const auto methods = s->surface->MethodsOf(name);
        const auto& method = methods[in.Byte() % methods.size()];
        const uint8_t selfByte = in.Byte();
        // Mostly an object of the class when one was found.
        const auto self = selfByte < 0xC0 && s->surface->HasObject(name)
                              ? ScriptSelf::Object
                              : static_cast<ScriptSelf>(1 + selfByte % 6);
        const int top = lua_gettop(L);
        s->surface->PushSelf(name, self);
        const int argCount = self == ScriptSelf::None ? 0 : in.Byte() % 9;
        for (int i = 0; i < argCount; ++i) PushArgument(L, in);
        s->surface->CallOnStack(name, method, top, name + ":" + method.first);
        if (lua_gettop(L) != top) Abort(name + ":" + method.first + " left the stack unbalanced");
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    if (g_liveDoubles + g_liveFamilyDoubles != s->baseline)
        Abort("a double outlives the input's script values");
    return 0;
}
