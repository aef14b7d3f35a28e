// The one body of the enumerator script classes (EnumTask, EnumCategory,
// EnumCategoryView): an enumerator in the holder form under EnumClass, handing
// out its Element values in the plain form under ElementClass, fetched in
// bounded batches. Its position and contents are the kernel enumerator's.
// Interface thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <lua.hpp>

#include "platform/com/Com.h"
#include "script/runtime/ScriptMethodSupport.h"
#include "script/runtime/ScriptObject.h"
#include "script/runtime/ScriptValues.h"

namespace ZkTorvane {

template <class Enum, class Element, const char* EnumClass, const char* ElementClass>
struct CEnumScriptMethods {
    // Next asks the enumerator for at most this many elements at a time, so
    // that a script's count never sizes an allocation.
    static constexpr uint32_t kNextBatch = 256;

    // The enumerator of argument 1 (the argument error for a value of another
    // class); null once the value was collected.
    static Enum* CheckEnum(lua_State* L) {
        void* value = CheckScriptUserdata(L, 1, EnumClass);
        return static_cast<Enum*>(HolderObjectOf(*static_cast<void**>(value)));
    }

    // Next(count): the code, then a table of the elements handed out or nil.
    // A count below 0 is refused as the enumerator refuses 0.
    static int Next(lua_State* L) {
        Enum* enumerator = CheckEnum(L);
        const auto count = static_cast<int32_t>(CheckScriptInt32(L, 2));
        if (!enumerator) return 0;
        if (count < 0) {
            PushResultCode(L, E_INVALIDARG);
            lua_pushnil(L);
            return 2;
        }
        HRESULT hr = S_OK;
        int fetchedTotal = 0;
        int table = 0;
        uint32_t left = static_cast<uint32_t>(count);
        std::vector<Element*> batch;
        do {
            const uint32_t asked = std::min(left, kNextBatch);
            batch.assign(std::max(asked, 1u), nullptr);
            uint32_t fetched = 0;
            hr = enumerator->Next(asked, batch.data(), &fetched);
            fetched = std::min(fetched, asked);
            for (uint32_t i = 0; i < fetched; ++i) {
                const auto element = os::ComPtr<Element>::Adopt(batch[i]);
                ++fetchedTotal;
                if (!element) continue;
                if (table == 0) {
                    lua_createtable(L, 0, 0);
                    table = lua_gettop(L);
                }
                PushInterfaceAsScriptObject(L, ElementClass, element.Get());
                lua_rawseti(L, table, fetchedTotal);
            }
            left -= asked;
            if (hr != S_OK || fetched < asked) break;
        } while (left > 0);
        PushResultCode(L, hr);
        if (table == 0)
            lua_pushnil(L);
        else
            lua_insert(L, table);
        return 2;
    }

    // Skip(count): the code.
    static int Skip(lua_State* L) {
        Enum* enumerator = CheckEnum(L);
        const uint32_t count = CheckScriptInt32(L, 2);
        if (!enumerator) return 0;
        PushResultCode(L, enumerator->Skip(count));
        return 1;
    }

    // Reset(): the code.
    static int Reset(lua_State* L) {
        Enum* enumerator = CheckEnum(L);
        if (!enumerator) return 0;
        PushResultCode(L, enumerator->Reset());
        return 1;
    }

    // Clone(): the code, then the clone under this class when one was made.
    static int Clone(lua_State* L) {
        Enum* enumerator = CheckEnum(L);
        if (!enumerator) return 0;
        os::ComPtr<Enum> clone;
        const HRESULT hr = enumerator->Clone(clone.Put());
        PushResultCode(L, hr);
        return 1 + PushObjectIfAny<ScriptForm::Holder>(L, clone.Get(), EnumClass);
    }

    static int Collect(lua_State* L) {
        CheckScriptUserdata(L, 1, EnumClass);
        return CollectHolderScriptObject(L);
    }
};

// The method table of one enumerator class: Next, Skip, Reset, Clone, "__gc".
#define ZK_ENUM_SCRIPT_METHODS(Methods)                                                       \
    {                                                                                         \
        {"Next", Methods::Next, 0}, {"Skip", Methods::Skip, 0}, {"Reset", Methods::Reset, 0}, \
            {"Clone", Methods::Clone, 0}, {"__gc", Methods::Collect, 0}, {                    \
            nullptr, nullptr, 0                                                               \
        }                                                                                     \
    }

}  // namespace ZkTorvane
