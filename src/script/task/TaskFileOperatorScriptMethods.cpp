/*
 * Binds a task's file operator, and the status details it hands out, to Lua through two method
 * tables that map script names to C functions. A function written out here first resolves argument
 * 1 to the native object, directly or by querying the side interface that declares the method, and
 * returns no results when that gives null. It then converts its other arguments, calls the
 * operator and pushes the result code, with an object after it where one is fetched. Requests go
 * through CallScriptAsync, which supplies the callback and cookie the operator receives. No state
 * is kept here between calls.
 */
#include <string>
#include <vector>

#include "foundation/crypto/PeerId16.h"
#include "platform/com/Com.h"
#include "script/runtime/ScriptArguments.h"
#include "script/runtime/ScriptMethodSupport.h"
#include "script/task/FaceMethods.h"
#include "script/task/TaskCallSinks.h"
#include "script/task/TaskScriptMethods.h"
#include "task/model/TaskExtraInterfaces.h"
#include "task/model/TaskFileOperatorInterfaces.h"
#include "task/verify/ResourceStatusDetailInterfaces.h"

namespace ZkTorvane {

namespace {

// The form used to push an object must be the one used to read and collect it: operators and
// details are kPlain, read by PlainObjectOf and collected by CollectScriptObject<kPlain>, while
// settings are pushed as kHolder and read back as kHolder by CRecordList.
constexpr auto kPlain = ScriptForm::Plain;
constexpr auto kHolder = ScriptForm::Holder;

// The operator of argument 1 (the argument error for a value of another
// class); null once the value was collected.
ITaskFileOperator* Operator(lua_State* L) {
    // The userdata is a slot that holds the object's pointer, hence the one dereference. The cast
    // below is unchecked, so whoever wraps an operator under this class name must store its
    // ITaskFileOperator pointer and not that of another base.
    void* value = CheckScriptUserdata(L, 1, kTaskFileOperatorScriptClassName);
    return static_cast<ITaskFileOperator*>(PlainObjectOf(*static_cast<void**>(value)));
}

// The operator's side interface I, queried for the call (null: no results).
template <class I>
os::ComPtr<I> Side(lua_State* L) {
    os::ComPtr<I> side;
    // The query's code is dropped because callers test the pointer instead. The ComPtr owns the
    // reference the query adds, so the side interface stays alive until the binding function
    // returns.
    if (ITaskFileOperator* op = Operator(L)) (void)op->QueryInterface(I::kIid, side.PutVoid());
    return side;
}

using O1 = ITaskFileOperator;
using O2 = ITaskFileOperator2;
using O3 = ITaskFileOperator3;
using O4 = ITaskFileOperator4;
using O5 = ITaskFileOperator5;
using O6 = ITaskFileOperator6;

// The requests: RequestPlayUrlAsync and RequestVipResourceInfoListAsync take
// the handler at 2; the other two read a value at 2 first, in every case.
template <class Sink, auto Method>
int RequestOf(lua_State* L) {
    ITaskFileOperator* op = Operator(L);
    if (!op) return 0;
    // The lambda refers to op in this frame, so it is good just for a call made before RequestOf
    // returns. The cookie follows the handler: in op:RequestPlayUrlAsync(f, 1) the handler stands
    // at 2 and the cookie 1 at 3.
    return CallScriptAsync<Sink>(L, 2, [&](os::IUnknown* callback, uint32_t cookie) {
        return (op->*Method)(callback, cookie);
    });
}

int RequestVipResourceInfoStatusAsync(lua_State* L) {
    ITaskFileOperator* op = Operator(L);
    if (!op) return 0;
    // By Lua's rule nil, false and an absent value give false and anything else true, so the
    // number 0 also asks for a resubmit. The flag takes position 2, which moves the handler to 3.
    const bool resubmit = lua_toboolean(L, 2) != 0;
    return CallScriptAsync<CVipResourceInfoStatusCallSink>(
        L, 3, [&](os::IUnknown* callback, uint32_t cookie) {
            return op->RequestVipResourceInfoStatusAsync(resubmit, callback, cookie);
        });
}

int RequestCdnResourceCountAsync(lua_State* L) {
    os::ComPtr<O3> op = Side<O3>(L);
    if (!op) return 0;
    // A text that is no number becomes 0 instead of raising an error: with ('x', f, 4) the
    // operator is asked with a maximum of 0.
    const uint32_t maxCount = ToScriptInt32(L, 2);
    return CallScriptAsync<CCdnResourceCountCallSink>(
        L, 3, [&](os::IUnknown* callback, uint32_t cookie) {
            return op->RequestCdnResourceCountAsync(maxCount, callback, cookie);
        });
}

int AddServerResource(lua_State* L) {
    ITaskFileOperator* op = Operator(L);
    if (!op) return 0;
    // The three texts are copied into locals because the operator takes bare character pointers;
    // these stay valid until this function returns and no longer.
    const std::u16string url = CheckScriptString(L, 2);
    const std::u16string referenceUrl = CheckScriptString(L, 3);
    const std::u16string cookie = CheckScriptString(L, 4);
    PushResultCode(L, op->AddServerResource(url.c_str(), referenceUrl.c_str(), cookie.c_str()));
    return 1;
}

// Argument 2 as a list of records of the face I (one object, or a table of
// them; the setting classes pass as their parents'); a wrong element raises
// the argument error before anything is called.
template <class I>
class CRecordList {
public:
    CRecordList(lua_State* L, const char* className) {
        for (os::IUnknown* object : CheckScriptObjectList(L, 2, className, kHolder)) {
            os::ComPtr<I> record;
            (void)object->QueryInterface(I::kIid, record.PutVoid());
            // The pointer is read before the move empties record; in the other order m_pointers
            // would collect nulls. Growth of either vector moves the ComPtr objects but not the
            // records they point to.
            m_pointers.push_back(record.Get());
            m_records.push_back(std::move(record));
        }
    }
    // An empty list may give a null pointer here, so the array must be read together with Count(),
    // which is then 0.
    I* const* Data() const { return m_pointers.data(); }
    uint32_t Count() const { return static_cast<uint32_t>(m_pointers.size()); }

private:
    // Holds the references that keep the bare pointers in m_pointers valid. The second array
    // exists because the operator wants contiguous I* values, not ComPtr objects.
    std::vector<os::ComPtr<I>> m_records;
    std::vector<I*> m_pointers;
};

// Add...(records, replace): the flag is argument 3, false when absent.
template <class I, const char* ClassName, auto Method>
int AddRecords(lua_State* L) {
    os::ComPtr<O2> op = Side<O2>(L);
    if (!op) return 0;
    // A named local, so the records stay referenced until the operator has returned.
    const CRecordList<I> records(L, ClassName);
    PushResultCode(L,
                   (op.Get()->*Method)(records.Data(), records.Count(), lua_toboolean(L, 3) != 0));
    return 1;
}

// Takes the path of AddRecords without a flag. Repeated elements are passed on as given: {s, s}
// reaches the operator as a count of 2.
template <class I, const char* ClassName, auto Method>
int RemoveRecords(lua_State* L) {
    os::ComPtr<O2> op = Side<O2>(L);
    if (!op) return 0;
    const CRecordList<I> records(L, ClassName);
    PushResultCode(L, (op.Get()->*Method)(records.Data(), records.Count()));
    return 1;
}

// Appends the 16-byte id of the text: its first 16 characters, the default id
// for a shorter one.
void AppendPeerId(std::string_view text, std::string* pIds) {
    // The bytes are appended without a separator, so the buffer is a packed array of ids and its
    // length divided by CPeerId16::kSize is their number.
    std::string bytes;
    CPeerId16(text).ToString(&bytes);
    pIds->append(bytes);
}

// RemoveOfflinePeerResource(ids): a string or a table of strings. A single
// empty string removes nothing (a count of 0); an empty string in a table
// stands for the default id.
int RemoveOfflinePeerResource(lua_State* L) {
    os::ComPtr<O2> op = Side<O2>(L);
    if (!op) return 0;
    std::string ids;
    if (lua_istable(L, 2)) {
        const size_t count = lua_objlen(L, 2);
        // Tested before the loop, so an overlong table is refused without reading an element.
        // luaL_argerror does not return.
        if (count > kMaxScriptListLength) luaL_argerror(L, 2, "list too long");
        for (size_t i = 1; i <= count; ++i) {
            lua_rawgeti(L, 2, static_cast<int>(i));
            // The type is tested first because lua_tolstring would turn a number into text; {'A',
            // 5} therefore raises the error, and since the operator is called after the loop,
            // nothing is removed for 'A' either.
            if (lua_type(L, -1) != LUA_TSTRING) luaL_argerror(L, 2, "list of texts expected");
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            AppendPeerId(std::string_view(text, length), &ids);
            // Popped after the bytes were copied, since Lua guarantees the text while its value is
            // on the stack. Without the pop the stack would grow by one slot per element.
            lua_pop(L, 1);
        }
    } else {
        size_t length = 0;
        // Outside a table a number is accepted and read as its decimal text, as luaL_checklstring
        // does.
        const char* text = luaL_checklstring(L, 2, &length);
        if (length > 0) AppendPeerId(std::string_view(text, length), &ids);
    }
    // Three ids make 48 bytes, and 48 / 16 gives the count 3. With a count of 0 the pointer leads
    // to no id.
    PushResultCode(
        L, op->RemoveOfflinePeerResource(reinterpret_cast<const uint8_t*>(ids.data()),
                                         static_cast<uint32_t>(ids.size() / CPeerId16::kSize)));
    return 1;
}

int TrackResourceStatusDetail(lua_State* L) {
    os::ComPtr<O5> op = Side<O5>(L);
    if (!op) return 0;
    const uint32_t kind = CheckScriptInt32(L, 2);
    // An absent argument 3 counts as false, so a call with the kind alone passes false to the
    // operator.
    PushResultCode(L, op->TrackResourceStatusDetail(kind, lua_toboolean(L, 3) != 0));
    return 1;
}

int GetResourceStatusDetail(lua_State* L) {
    os::ComPtr<O5> op = Side<O5>(L);
    if (!op) return 0;
    const uint32_t kind = CheckScriptInt32(L, 2);
    const uint32_t index = CheckScriptInt32(L, 3);
    os::ComPtr<IResourceStatusDetail> detail;
    const HRESULT hr = op->GetResourceStatusDetail(kind, index, detail.Put());
    // A failed call gives the script the code alone, as the test with index 1 shows. The form
    // kPlain has to agree with the __gc entry of the detail table and with PlainObjectOf in
    // Detail.
    return PushCodeAndObject<kPlain>(L, hr, detail.Get(), kResourceStatusDetailScriptClassName);
}

int SetDownloadPosition(lua_State* L) {
    os::ComPtr<O6> op = Side<O6>(L);
    if (!op) return 0;
    // Positions past 32 bits pass through, and a fraction is cut off: 4294967296.5 reaches the
    // operator as 4294967296.
    PushResultCode(L, op->SetDownloadPosition(CheckScriptInt64(L, 2)));
    return 1;
}

// The resource kind at 2 as the one argument.
template <auto Method>
int KindCode(lua_State* L) {
    os::ComPtr<O3> op = Side<O3>(L);
    if (!op) return 0;
    // The result code is the whole answer, so IsCdnResourceEnabled tells its state by the code's
    // value and not by a Lua boolean.
    PushResultCode(L, (op.Get()->*Method)(CheckScriptInt32(L, 2)));
    return 1;
}

// ResourceStatusDetail.
IResourceStatusDetail* Detail(lua_State* L) {
    // The counterpart of Operator for the detail table, where it serves as the resolver of
    // argument 1. The class check matters because the cast after it would accept the slot of
    // another class just as readily.
    void* value = CheckScriptUserdata(L, 1, kResourceStatusDetailScriptClassName);
    return static_cast<IResourceStatusDetail*>(PlainObjectOf(*static_cast<void**>(value)));
}
using D = IResourceStatusDetail;

}  // namespace

// Scripts call these names, so renaming an entry breaks them. The resolver in an entry, Operator
// or Side of an interface, must fit the interface that declares the method. A value type is named
// where it matters, such as int32_t for GetFileIndex, which can be -1, or uint64_t for a size. The
// null entry ends the table, so additions go above it.
const ZKLRT_Method kTaskFileOperatorScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"RequestPlayUrlAsync", RequestOf<CPlayUrlCallSink, &O1::RequestPlayUrlAsync>, 0},
    {"GetPlayUrl", FaceGetText<Operator, &O1::GetPlayUrl>, 0},
    {"AddServerResource", AddServerResource, 0},
    {"RequestVipResourceInfoStatusAsync", RequestVipResourceInfoStatusAsync, 0},
    {"GetVipResourceInfoStatus", FaceGet<Operator, &O1::GetVipResourceInfoStatus>, 0},
    {"RequestVipResourceInfoListAsync",
     RequestOf<CVipResourceInfoListCallSink, &O1::RequestVipResourceInfoListAsync>, 0},
    {"GetVipResourceInfoList",
     FaceGetObject<Operator, &O1::GetVipResourceInfoList, IVipResourceInfoList, kPlain,
                   kVipResourceInfoListScriptClassName>,
     0},
    {"EnableVipResource", FaceSetFlag<Operator, &O1::EnableVipResource>, 0},
    {"IsVipResourceEnabled", FaceCode<Operator, &O1::IsVipResourceEnabled>, 0},
    {"AddOffLineServerResource",
     AddRecords<IVipServerInfo, kVipServerInfoScriptClassName, &O2::AddOffLineServerResource>, 0},
    {"RemoveOfflineServerResource",
     RemoveRecords<IVipServerInfo, kVipServerInfoScriptClassName, &O2::RemoveOfflineServerResource>,
     0},
    {"AddOfflinePeerResource",
     AddRecords<IVipPeerInfo, kVipPeerInfoScriptClassName, &O2::AddOfflinePeerResource>, 0},
    {"RemoveOfflinePeerResource", RemoveOfflinePeerResource, 0},
    {"AddVipServerResource",
     AddRecords<IVipServerInfo, kVipServerInfoScriptClassName, &O2::AddVipServerResource>, 0},
    {"RemoveVipServerResource",
     RemoveRecords<IVipServerInfo, kVipServerInfoScriptClassName, &O2::RemoveVipServerResource>, 0},
    {"CreateVipServerInfoSetting",
     FaceGetObject<Side<O2>, &O2::CreateVipServerInfoSetting, IVipServerInfoSetting, kHolder,
                   kVipServerInfoSettingScriptClassName>,
     0},
    {"CreateVipPeerInfoSetting",
     FaceGetObject<Side<O2>, &O2::CreateVipPeerInfoSetting, IVipPeerInfoSetting, kHolder,
                   kVipPeerInfoSettingScriptClassName>,
     0},
    {"GetTaskExtra",
     FaceGetObject<Side<O3>, &O3::GetTaskExtra, ITaskExtra, kHolder, kTaskExtraScriptClassName>, 0},
    {"GetFileIndex", FaceGet<Side<O3>, &O3::GetFileIndex, int32_t>, 0},
    {"TrackRemoteTaskStatus", FaceSetFlag<Side<O3>, &O3::TrackRemoteTaskStatus>, 0},
    {"IsRemoteTaskStatusTracked", FaceCode<Side<O3>, &O3::IsRemoteTaskStatusTracked>, 0},
    {"GetRemoteTaskStatus", FaceGet<Side<O3>, &O3::GetRemoteTaskStatus>, 0},
    {"GetResourceDownloadSize", FaceGetOf<Side<O3>, &O3::GetResourceDownloadSize, uint64_t>, 0},
    {"SetDownloadVideoFileTime", FaceSetInteger<Side<O4>, &O4::SetDownloadVideoFileTime>, 0},
    {"GetHeadFirstStatus", FaceGet<Side<O4>, &O4::GetHeadFirstStatus>, 0},
    {"GetLogicFileIndex", FaceGet<Side<O4>, &O4::GetLogicFileIndex>, 0},
    {"TrackResourceStatusDetail", TrackResourceStatusDetail, 0},
    {"GetResourceCount", FaceGetOf<Side<O5>, &O5::GetResourceCount>, 0},
    {"GetResourceStatusDetail", GetResourceStatusDetail, 0},
    {"RequestCdnResourceCountAsync", RequestCdnResourceCountAsync, 0},
    {"GetCdnResourceCount", FaceGetOf<Side<O3>, &O3::GetCdnResourceCount>, 0},
    {"AddCdnResource", KindCode<&O3::AddCdnResource>, 0},
    {"RemoveCdnResoure", KindCode<&O3::RemoveCdnResoure>, 0},
    {"IsCdnResourceEnabled", KindCode<&O3::IsCdnResourceEnabled>, 0},
    {"SetDownloadPosition", SetDownloadPosition, 0},
    {nullptr, nullptr, 0},
};

// Scripts get such an object from GetResourceStatusDetail. GetReceiveSize names uint64_t to keep
// the full range, though a Lua number is a double: UINT64_MAX prints as 1.844674407371e+19.
const ZKLRT_Method kResourceStatusDetailScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"GetResourceType", FaceGet<Detail, &D::GetResourceType>, 0},
    {"GetStatus", FaceGet<Detail, &D::GetStatus>, 0},
    {"GetResourceId", FaceGetText<Detail, &D::GetResourceId>, 0},
    {"GetReceiveSize", FaceGet<Detail, &D::GetReceiveSize, uint64_t>, 0},
    {"GetConnectionCount", FaceGet<Detail, &D::GetConnectionCount>, 0},
    {"GetRedirectResourceId", FaceGetText<Detail, &D::GetRedirectResourceId>, 0},
    {"GetErrorCode", FaceGet<Detail, &D::GetErrorCode>, 0},
    {"GetTickTime", FaceGet<Detail, &D::GetTickTime>, 0},
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
