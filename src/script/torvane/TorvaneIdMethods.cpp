#include <string>
#include <vector>

#include "script/runtime/HexKeyText.h"
#include "script/runtime/ScriptArguments.h"
#include "script/runtime/ScriptClassNames.h"
#include "script/torvane/TorvaneMethodShapes.h"
#include "script/torvane/TorvaneOwnMethods.h"
#include "task/file/FileExistenceCheckerInterfaces.h"

namespace ZkTorvane::torvane_methods {

namespace {

constexpr size_t kIdSize = 20;
constexpr size_t kIdDigits = 2 * kIdSize;

// A content id (CID, GCID) from exactly 40 hexadecimal digits: false for any
// other text, which would give an all-zero ("not received") or partial id.
bool DecodeId(std::u16string_view text, uint8_t (&id)[kIdSize]) {
    return text.size() == kIdDigits && DecodeHexKey(text, kIdSize, id);
}

// The texts of a list argument (absent or nil: none): a table's non-empty
// strings in order, other elements skipped, or one string (a number counts)
// as a list of one, empty or not.
std::vector<std::u16string> OptTextList(lua_State* L, int arg) {
    std::vector<std::u16string> texts;
    const int type = lua_type(L, arg);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        texts.push_back(CheckScriptString(L, arg));
    } else if (type == LUA_TTABLE) {
        const size_t count = lua_objlen(L, arg);
        if (count > kMaxScriptListLength) luaL_argerror(L, arg, "list too long");
        for (size_t i = 1; i <= count; ++i) {
            lua_rawgeti(L, arg, static_cast<int>(i));
            std::u16string text;
            if (lua_type(L, -1) == LUA_TSTRING) {
                if (!ReadScriptString(L, lua_gettop(L), &text))
                    luaL_argerror(L, arg, "list of UTF-8 texts expected");
            }
            if (!text.empty()) texts.push_back(std::move(text));
            lua_pop(L, 1);
        }
    } else if (type != LUA_TNONE && type != LUA_TNIL) {
        luaL_typerror(L, arg, "table or string");
    }
    return texts;
}

std::vector<const char16_t*> Pointers(const std::vector<std::u16string>& texts) {
    std::vector<const char16_t*> pointers;
    pointers.reserve(texts.size());
    for (const std::u16string& text : texts) pointers.push_back(text.c_str());
    return pointers;
}

// The Delete pair: a text under 40 characters gives no values and no call;
// otherwise its first 40 characters must decode (E_INVALIDARG, no call).
template <auto Method>
int DeleteById(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    os::ComPtr<ITorvane2> face;
    if (!QueryKernelFace(holder, &face)) return 0;
    const std::u16string text = CheckScriptString(L, 2);
    if (text.size() < kIdDigits) return 0;
    uint8_t id[kIdSize] = {};
    const bool decoded = DecodeId(std::u16string_view(text).substr(0, kIdDigits), id);
    PushResultCode(L, decoded ? (face.Get()->*Method)(id) : E_INVALIDARG);
    return 1;
}

// A DCDN id: the first 40 characters of the text, which must decode.
bool DecodeLeadingId(const std::u16string& text, uint8_t (&id)[kIdSize]) {
    return DecodeId(std::u16string_view(text).substr(0, kIdDigits), id);
}

}  // namespace

// CreateFileExistenceChecker(paths[, folder]): paths a table (its non-empty
// texts) or one text; E_INVALIDARG alone when no path remains.
int CreateFileExistenceChecker(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    std::vector<std::u16string> paths;
    if (lua_istable(L, 2)) {
        for (std::u16string& path : CheckScriptStringList(L, 2))
            if (!path.empty()) paths.push_back(std::move(path));
    } else {
        std::u16string path = CheckScriptString(L, 2);
        if (!path.empty()) paths.push_back(std::move(path));
    }
    const std::u16string folder = lua_type(L, 3) > LUA_TNIL ? CheckScriptString(L, 3) : u"";
    if (paths.empty()) {
        PushResultCode(L, E_INVALIDARG);
        return 1;
    }
    const std::vector<const char16_t*> pointers = Pointers(paths);
    os::ComPtr<IFileExistenceChecker> checker;
    const HRESULT hr = holder->Kernel()->CreateFileExistenceChecker(
        pointers.data(), static_cast<uint32_t>(pointers.size()), folder.c_str(), checker.Put());
    return PushCodeAndObject<ScriptForm::Plain>(L, hr, checker.Get(),
                                                kFileExistenceCheckerScriptClassName);
}

// SaveFileInfoToCidStore(path, size, cid, gcid, flag): the size a 64-bit
// number; each id exactly 40 hexadecimal digits, else E_INVALIDARG.
int SaveFileInfoToCidStore(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    const std::u16string path = CheckScriptString(L, 2);
    const uint64_t size = CheckScriptInt64(L, 3);
    const std::u16string cidText = CheckScriptString(L, 4);
    const std::u16string gcidText = CheckScriptString(L, 5);
    const uint32_t flag = CheckScriptInt32(L, 6);
    uint8_t cid[kIdSize] = {};
    uint8_t gcid[kIdSize] = {};
    if (!DecodeId(cidText, cid) || !DecodeId(gcidText, gcid)) {
        PushResultCode(L, E_INVALIDARG);
        return 1;
    }
    PushResultCode(L,
                   holder->Kernel()->SaveFileInfoToCidStore(path.c_str(), size, cid, gcid, flag));
    return 1;
}

int DeleteFileInfoFromCidStoreByCid(lua_State* L) {
    return DeleteById<&ITorvane2::DeleteFileInfoFromCidStoreByCid>(L);
}

int DeleteFileInfoFromCidStoreByGcid(lua_State* L) {
    return DeleteById<&ITorvane2::DeleteFileInfoFromCidStoreByGcid>(L);
}

// AddDcdnTask(cid, gcid, size, flag[, list[, list]]): each id from the first
// 40 characters of its text, E_INVALIDARG when they do not decode.
int AddDcdnTask(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    os::ComPtr<ITorvane6> face;
    if (!QueryKernelFace(holder, &face)) return 0;
    const std::u16string cidText = CheckScriptString(L, 2);
    const std::u16string gcidText = CheckScriptString(L, 3);
    const uint64_t size = CheckScriptInt64(L, 4);
    const bool flag = lua_toboolean(L, 5) != 0;
    const std::vector<std::u16string> first = OptTextList(L, 6);
    const std::vector<std::u16string> second = OptTextList(L, 7);
    uint8_t cid[kIdSize] = {};
    uint8_t gcid[kIdSize] = {};
    if (!DecodeLeadingId(cidText, cid) || !DecodeLeadingId(gcidText, gcid)) {
        PushResultCode(L, E_INVALIDARG);
        return 1;
    }
    const std::vector<const char16_t*> firstList = Pointers(first);
    const std::vector<const char16_t*> secondList = Pointers(second);
    PushResultCode(L, face->AddDcdnTask(cid, gcid, size, flag ? 1 : 0, firstList.data(),
                                        static_cast<uint32_t>(firstList.size()), secondList.data(),
                                        static_cast<uint32_t>(secondList.size())));
    return 1;
}

int DeleteDcdnTask(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    os::ComPtr<ITorvane6> face;
    if (!QueryKernelFace(holder, &face)) return 0;
    const std::u16string text = CheckScriptString(L, 2);
    uint8_t id[kIdSize] = {};
    PushResultCode(L, DecodeLeadingId(text, id) ? face->DeleteDcdnTask(id) : E_INVALIDARG);
    return 1;
}

}  // namespace ZkTorvane::torvane_methods
