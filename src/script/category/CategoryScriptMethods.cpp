/*
 * Gives Lua scripts the methods of a category: its place in the tree, its views, its tasks, and
 * its texts and passwords. Each method resolves argument 1 through Self, or through Self2 for what
 * ICategory2 adds, calls the interface and pushes the result code ahead of any values. Functions
 * are written out where a method takes a list of script objects, a flag with an enumerator, or raw
 * bytes; templates in the first table supply the rest. The second table belongs to the moving-file
 * inserter and holds names that do nothing.
 */
#include "script/category/CategoryScriptMethods.h"

#include <cstdint>
#include <vector>

#include "category/CategoryInterfaces.h"
#include "script/category/CategoryScriptSupport.h"
#include "script/runtime/ScriptArguments.h"
#include "task/model/TaskBasicInterfaces.h"

namespace ZkTorvane {

namespace {

using namespace category_script;

// Categories are wrapped in the kPlain form. The same form has to be used where they are pushed
// and in the "__gc" entry, since all three must agree on what the userdata contains.
constexpr auto Self = SelfOf<ICategory, kCategoryScriptClassName, kPlain>;
constexpr auto Self2 = Queried<ICategory2, Self>;

// The objects of argument arg (one or a table) as Is into *pList: false, with
// E_INVALIDARG pushed as the method's answer, when one is not of className.
template <class I>
bool ReadObjects(lua_State* L, int arg, const char* className, std::vector<I*>* pList) {
    // The objects are read into a local list first, so *pList keeps its old content when the read
    // fails.
    std::vector<os::IUnknown*> objects;
    if (!ReadScriptObjectList(L, arg, className, kPlain, &objects)) {
        PushResultCode(L, E_INVALIDARG);
        return false;
    }
    pList->clear();
    pList->reserve(objects.size());
    for (os::IUnknown* object : objects) pList->push_back(static_cast<I*>(object));
    return true;
}

// InsertChild(categories, position): the code.
int InsertChild(lua_State* L) {
    auto self = Self(L);
    // The position is read ahead of the self test, so a bad one raises its error in any case. It
    // is signed, and a negative value is passed on to the category as it is.
    const auto position = static_cast<int32_t>(CheckScriptInt32(L, 3));
    if (!self) return 0;
    std::vector<ICategory*> categories;
    // The 1 returned here hands the script the E_INVALIDARG that ReadObjects has already pushed;
    // pushing another code would give two values.
    if (!ReadObjects(L, 2, kCategoryScriptClassName, &categories)) return 1;
    PushResultCode(L, self->InsertChild(categories.data(), static_cast<uint32_t>(categories.size()),
                                        position));
    return 1;
}

// InsertTask(tasks): the code.
int InsertTask(lua_State* L) {
    auto self = Self(L);
    if (!self) return 0;
    std::vector<ITaskBasic*> tasks;
    if (!ReadObjects(L, 2, kTaskBasicScriptClassName, &tasks)) return 1;
    // The vector holds bare pointers and takes no references. The objects stay alive during the
    // call because the script's arguments are still on the Lua stack.
    PushResultCode(L, self->InsertTask(tasks.data(), static_cast<uint32_t>(tasks.size())));
    return 1;
}

// CreateMovingFileTaskInserter(tasks): the code and the inserter when one
// came back.
int CreateMovingFileTaskInserter(lua_State* L) {
    auto self = Self(L);
    if (!self) return 0;
    std::vector<ITaskBasic*> tasks;
    if (!ReadObjects(L, 2, kTaskBasicScriptClassName, &tasks)) return 1;
    os::ComPtr<os::IUnknown> inserter;
    const HRESULT hr =
        self->CreateMovingFileTaskInserter(tasks.empty() ? nullptr : tasks.front(),
                                           static_cast<uint32_t>(tasks.size()), inserter.Put());
    // The inserter is pushed under its own class name, so the script gets an object with the
    // methods of the second table below, not those of a category.
    return PushCodeAndAnyObject<kPlain>(L, hr, inserter.Get(),
                                        kCategoryMovingFileTaskInserterScriptClassName);
}

// EnumTask(withChildren): the code and the enumerator.
int EnumTask(lua_State* L) {
    auto self = Self(L);
    if (!self) return 0;
    os::ComPtr<IEnumTask> enumerator;
    // Lua truth applies: a missing argument, nil and false mean no children, while any other
    // value, 0 included, asks for them.
    const HRESULT hr = self->EnumTask(lua_toboolean(L, 2) != 0, enumerator.Put());
    return PushCodeAndAnyObject<kHolder>(L, hr, enumerator.Get(), kEnumTaskScriptClassName);
}

// SetPasswordV2(bytes): the bytes as they stand, NULs included, with their
// length.
int SetPasswordV2(lua_State* L) {
    auto self = Self2(L);
    size_t length = 0;
    // Raises an argument error for anything but a string or a number, even when self is null. The
    // pointer belongs to Lua and stays valid while the argument is on the stack, which covers the
    // call below.
    const char* bytes = luaL_checklstring(L, 2, &length);
    if (!self) return 0;
    PushResultCode(L, self->SetPasswordV2(reinterpret_cast<const uint8_t*>(bytes),
                                          static_cast<uint32_t>(length)));
    return 1;
}

// GetPasswordV2(): the code and the bytes, "" when none came back.
int GetPasswordV2(lua_State* L) {
    auto self = Self2(L);
    if (!self) return 0;
    // Null and zero at the start make a failed call that fills nothing come out as the code and
    // "".
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    PushResultCode(L, self->GetPasswordV2(&bytes, &length));
    // The length counts only when there is a pointer. lua_pushlstring copies the bytes, NULs
    // included, so the buffer can go back to the category right after this line and not before.
    lua_pushlstring(L, bytes ? reinterpret_cast<const char*>(bytes) : "", bytes ? length : 0);
    if (bytes) (void)self->ReleasePasswordV2Data(bytes);
    return 2;
}

// The inserter's methods read nothing, call nothing and return nothing.
int DoNothing(lua_State*) { return 0; }

}  // namespace

// The names on the left are what scripts call. IntArg::Required and int32_t mark arguments that
// are read more strictly or as signed, as for CreateChild and DestroyChild. "__gc" drops what a
// collected script object holds, and the null entry ends the table.
const ZKLRT_Method kCategoryScriptMethods[] = {
    {"GetId", IntOut<Self, &ICategory::GetId>, 0},
    {"GetParent", ObjectOut<Self, &ICategory::GetParent, ICategory, kCategoryScriptClassName>, 0},
    {"GetIndex", IntOut<Self, &ICategory::GetIndex>, 0},
    {"CreateChild",
     ObjectOutOf<Self, &ICategory::CreateChild, IntArg::Required, ICategory,
                 kCategoryScriptClassName, kPlain, ObjectWhen::Returned, int32_t>,
     0},
    {"DestroyChild", IntIn<Self, &ICategory::DestroyChild, IntArg::Required, int32_t>, 0},
    {"InsertChild", InsertChild, 0},
    {"GetChild",
     ObjectOutOf<Self, &ICategory::GetChild, IntArg::Plain, ICategory, kCategoryScriptClassName>,
     0},
    {"GetChildCount", IntOut<Self, &ICategory::GetChildCount>, 0},
    {"EnumChild",
     ObjectOut<Self, &ICategory::EnumChild, IEnumCategory, kEnumCategoryScriptClassName, kHolder>,
     0},
    {"MoveChild", PositionsTo<Self, &ICategory::MoveChild, IntArg::Plain>, 0},
    {"CreateView",
     ObjectOutOf<Self, &ICategory::CreateView, IntArg::Plain, ICategoryView,
                 kCategoryViewScriptClassName>,
     0},
    {"DestroyView", IntIn<Self, &ICategory::DestroyView, IntArg::Plain>, 0},
    {"GetView",
     ObjectOutOf<Self, &ICategory::GetView, IntArg::Plain, ICategoryView,
                 kCategoryViewScriptClassName>,
     0},
    {"EnumView",
     ObjectOut<Self, &ICategory::EnumView, IEnumCategoryView, kEnumCategoryViewScriptClassName,
               kHolder>,
     0},
    {"InsertTask", InsertTask, 0},
    {"CreateMovingFileTaskInserter", CreateMovingFileTaskInserter, 0},
    {"HasTask", BoolIn<Self, &ICategory::HasTask>, 0},
    {"GetAllTask", AllTasks<Self, ObjectWhen::Returned>, 0},
    {"EnumTask", EnumTask, 0},
    {"SetName", StringIn<Self, &ICategory::SetName>, 0},
    {"GetName", StringOut<Self, &ICategory::GetName>, 0},
    {"SetDescription", StringIn<Self, &ICategory::SetDescription>, 0},
    {"GetDescription", StringOut<Self, &ICategory::GetDescription>, 0},
    {"SetDefaultPath", StringIn<Self, &ICategory::SetDefaultPath>, 0},
    {"GetDefaultPath", StringOut<Self, &ICategory::GetDefaultPath>, 0},
    {"SetIconIndex", IntIn<Self, &ICategory::SetIconIndex, IntArg::Plain, int32_t>, 0},
    {"GetIconIndex", IntOut<Self, &ICategory::GetIconIndex, int32_t>, 0},
    {"SetIconPath", StringIn<Self, &ICategory::SetIconPath>, 0},
    {"GetIconPath", StringOut<Self, &ICategory::GetIconPath>, 0},
    {"SetUserName", StringIn<Self2, &ICategory2::SetUserName>, 0},
    {"GetUserName", StringOut<Self2, &ICategory2::GetUserName>, 0},
    {"SetPassword", StringIn<Self2, &ICategory2::SetPassword>, 0},
    {"GetPassword", StringOut<Self2, &ICategory2::GetPassword>, 0},
    {"SetPasswordV2", SetPasswordV2, 0},
    {"GetPasswordV2", GetPasswordV2, 0},
    {"__gc", CollectScriptObject<kPlain>, 0},
    {nullptr, nullptr, 0},
};

// Calls to these names succeed but yield zero values, so a script that writes local size =
// inserter:GetTotalFileSize() gets nil in size.
const ZKLRT_Method kCategoryMovingFileTaskInserterScriptMethods[] = {
    {"InsertAsync", DoNothing, 0},
    {"Cancel", DoNothing, 0},
    {"GetCategory", DoNothing, 0},
    {"GetTotalFileSize", DoNothing, 0},
    {"GetTotalFileMovedSize", DoNothing, 0},
    {"GetCurrentFileSize", DoNothing, 0},
    {"GetCurrentFileMovedSize", DoNothing, 0},
    {"GetCurrentFileName", DoNothing, 0},
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
