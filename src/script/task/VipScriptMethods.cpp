/*
 * Binds the VIP server, peer and resource records to Lua as method tables. A bound call first
 * turns argument 1 into a COM interface through a getter such as Server, PeerSetting or Resource,
 * and returns no values when that gives nothing. It then calls the interface and pushes the result
 * code first, followed by whatever was read. Reading methods also accept the setting child of a
 * record, while writing methods insist on the setting class itself. Records and settings use the
 * holder form, resource infos and their list the plain form, and the two are unwrapped
 * differently.
 */
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/crypto/PeerId16.h"
#include "platform/com/Com.h"
#include "platform/text/Text.h"
#include "script/runtime/ScriptArguments.h"
#include "script/runtime/ScriptMethodSupport.h"
#include "script/task/FaceMethods.h"
#include "script/task/TaskScriptMethods.h"
#include "task/model/VipInfoInterfaces.h"

namespace ZkTorvane {

namespace {

constexpr auto kPlain = ScriptForm::Plain;
constexpr auto kHolder = ScriptForm::Holder;

// A record's methods take a value of its class or of its setting child (the
// argument error for any other), queried for the record's face.
template <class I, const char* ClassName>
os::ComPtr<I> Record(lua_State* L) {
    // The query's result is dropped because the pointer already tells it: it stays empty when the
    // object lacks the face, and callers test for that.
    os::ComPtr<I> record;
    (void)CheckScriptObject(L, 1, ClassName, kHolder)->QueryInterface(I::kIid, record.PutVoid());
    return record;
}
os::ComPtr<IVipServerInfo> Server(lua_State* L) {
    return Record<IVipServerInfo, kVipServerInfoScriptClassName>(L);
}
os::ComPtr<IVipPeerInfo> Peer(lua_State* L) {
    return Record<IVipPeerInfo, kVipPeerInfoScriptClassName>(L);
}

// A setting class's methods take a value of exactly the class, queried for
// the interface I on each call (no values when it does not answer).
template <class I, const char* ClassName>
os::ComPtr<I> Setting(lua_State* L) {
    // The userdata block stores a pointer to the script value, hence the extra dereference before
    // the held object is taken out.
    void* value = CheckScriptUserdata(L, 1, ClassName);
    os::ComPtr<I> setting;
    if (os::IUnknown* held = HolderObjectOf(*static_cast<void**>(value)))
        (void)held->QueryInterface(I::kIid, setting.PutVoid());
    return setting;
}
template <class I>
os::ComPtr<I> ServerSetting(lua_State* L) {
    return Setting<I, kVipServerInfoSettingScriptClassName>(L);
}
// The interface stays a parameter because peer setters need different faces of the same object:
// IVipPeerInfoSetting, IVipPeerInfoSetting3 or IVipPeerInfoSetting4.
template <class I>
os::ComPtr<I> PeerSetting(lua_State* L) {
    return Setting<I, kVipPeerInfoSettingScriptClassName>(L);
}

// A record queried for a further face I (no values when it lacks it).
template <class I>
os::ComPtr<I> PeerFace(lua_State* L) {
    // Going through Peer first keeps the argument rules of the record. The record's own reference
    // ends with the if, while face keeps the one gained by the second query.
    os::ComPtr<I> face;
    if (os::ComPtr<IVipPeerInfo> peer = Peer(L))
        (void)peer->QueryInterface(I::kIid, face.PutVoid());
    return face;
}

// Set...(text): the text required, as UTF-8.
template <auto Get, auto Method>
int SetText(lua_State* L) {
    auto face = Get(L);
    if (!face) return 0;
    // The named string keeps the buffer alive for the call. The setter gets only a terminated
    // pointer, so it cannot see text beyond an embedded zero.
    const std::u16string text = CheckScriptString(L, 2);
    PushResultCode(L, (face.Get()->*Method)(text.c_str()));
    return 1;
}

// The server's resource type: the code, and the type only on success.
int ServerGetResourceType(lua_State* L) {
    os::ComPtr<IVipServerInfo> server = Server(L);
    if (!server) return 0;
    uint32_t type = 0;
    const HRESULT hr = server->GetResourceType(&type);
    PushResultCode(L, hr);
    if (FAILED(hr)) return 1;
    // Pushed as a signed 32-bit number, so a type of 0xFFFFFFFF would reach the script as -1.
    lua_pushinteger(L, static_cast<int32_t>(type));
    return 2;
}

// The peer id: the code, and on success its 16 bytes.
int PeerGetPeerId(lua_State* L) {
    os::ComPtr<IVipPeerInfo> peer = Peer(L);
    if (!peer) return 0;
    uint8_t id[CPeerId16::kSize] = {};
    const HRESULT hr = peer->GetPeerId(id);
    PushResultCode(L, hr);
    if (FAILED(hr)) return 1;
    // The length is given explicitly because the id is raw bytes with no terminator and may
    // contain zeros.
    lua_pushlstring(L, reinterpret_cast<const char*>(id), sizeof id);
    return 2;
}

// SetPeerId(text): its first 16 characters, the default id for a shorter one.
int PeerSetPeerId(lua_State* L) {
    os::ComPtr<IVipPeerInfoSetting> setting = PeerSetting<IVipPeerInfoSetting>(L);
    if (!setting) return 0;
    size_t length = 0;
    const char* text = luaL_checklstring(L, 2, &length);
    std::string id;
    // SetPeerId receives a bare pointer without a length, so the text is first brought to the full
    // id size. ABCDEFGHIJKLMNOPQRST becomes ABCDEFGHIJKLMNOP, and ABCDEFGHIJ becomes sixteen 0
    // characters.
    CPeerId16(std::string_view(text, length)).ToString(&id);
    PushResultCode(L, setting->SetPeerId(reinterpret_cast<const uint8_t*>(id.data())));
    return 1;
}

// A port through the binding's port reader: one outside 0 to 65535 is
// refused with E_INVALIDARG, never cut to 16 bits.
template <auto Method>
int PeerSetPort(lua_State* L) {
    os::ComPtr<IVipPeerInfoSetting> setting = PeerSetting<IVipPeerInfoSetting>(L);
    if (!setting) return 0;
    uint16_t port = 0;
    // The setter runs only when the reader accepts the number, so a refused port leaves the stored
    // one as it was. For example, 65536 would turn into 0 if cut, but here the script gets
    // E_INVALIDARG as a result code.
    PushResultCode(L, CheckScriptPort(L, 2, &port) ? (setting.Get()->*Method)(port) : E_INVALIDARG);
    return 1;
}

// SetRemoteTaskId(integer): the 32-bit value sign-extended.
int PeerSetRemoteTaskId(lua_State* L) {
    os::ComPtr<IVipPeerInfoSetting3> setting = PeerSetting<IVipPeerInfoSetting3>(L);
    if (!setting) return 0;
    const auto id = static_cast<int32_t>(CheckScriptInt32(L, 2));
    // The step through int64_t does the sign extension: -1 becomes 0xFFFFFFFFFFFFFFFF, which the
    // script reads back as about 1.8447e+19. Widening the unsigned 32-bit value directly would
    // give 4294967295.
    PushResultCode(L, setting->SetRemoteTaskId(static_cast<uint64_t>(static_cast<int64_t>(id))));
    return 1;
}

// The authentication text crosses in the system's ANSI code page (936). A
// text that does not convert is refused; it never reaches a trace or error.
int PeerGetUploadResourceTypeAndAuthentication(lua_State* L) {
    os::ComPtr<IVipPeerInfo4> peer = PeerFace<IVipPeerInfo4>(L);
    if (!peer) return 0;
    uint32_t type = 0;
    os::BSTR text = nullptr;
    // Unlike the other getters here, this one returns three values even on failure, so type and
    // text start as zero and null. A peer with nothing to report gives E_FAIL, 0 and an empty
    // string.
    PushResultCode(L, peer->GetUploadResourceTypeAndAuthentication(&type, &text));
    lua_pushinteger(L, static_cast<int32_t>(type));
    const std::optional<std::string> ansi =
        os::ToCodePage(os::kCodePageAnsi, os::BstrToString(text));
    // The converted text is a separate copy by now. Freeing before the last push matters because
    // lua_pushlstring can raise an error and leave the function early.
    os::SysFreeString(text);
    const std::string shown = ansi.value_or(std::string());
    lua_pushlstring(L, shown.data(), shown.size());
    return 3;
}

int PeerSetUploadResourceTypeAndAuthentication(lua_State* L) {
    os::ComPtr<IVipPeerInfoSetting4> setting = PeerSetting<IVipPeerInfoSetting4>(L);
    if (!setting) return 0;
    const uint32_t type = CheckScriptInt32(L, 2);
    size_t length = 0;
    // The text is optional: anything but a string, even a number, counts as empty text with length
    // 0 and raises no error. Calling with just the type 4 therefore stores 4 and clears the text.
    const char* text = lua_type(L, 3) == LUA_TSTRING ? lua_tolstring(L, 3, &length) : "";
    const std::optional<std::u16string> wide =
        os::FromCodePage(os::kCodePageAnsi, std::string_view(text, length));
    // When the text does not convert, the setter is not called at all, so the type is not changed
    // on its own.
    PushResultCode(L, wide ? setting->SetUploadResourceTypeAndAuthentication(type, wide->c_str())
                           : E_INVALIDARG);
    return 1;
}

// VipResourceInfo and its list.
IVipResourceInfo* Resource(lua_State* L) {
    // The plain form is cast rather than queried, so a value under this class name must have been
    // pushed as exactly this interface. The returned pointer is borrowed from argument 1, which
    // stays on the Lua stack during the call.
    void* value = CheckScriptUserdata(L, 1, kVipResourceInfoScriptClassName);
    return static_cast<IVipResourceInfo*>(PlainObjectOf(*static_cast<void**>(value)));
}
IVipResourceInfoList* ResourceList(lua_State* L) {
    void* value = CheckScriptUserdata(L, 1, kVipResourceInfoListScriptClassName);
    return static_cast<IVipResourceInfoList*>(PlainObjectOf(*static_cast<void**>(value)));
}

int ListGetItem(lua_State* L) {
    IVipResourceInfoList* list = ResourceList(L);
    if (!list) return 0;
    // The index is unsigned, so -1 from a script arrives as 4294967295; the range check is left to
    // the list.
    const uint32_t index = CheckScriptInt32(L, 2);
    os::ComPtr<IVipResourceInfo> info;
    const HRESULT hr = list->GetItem(index, info.Put());
    return PushCodeAndObject<kPlain>(L, hr, info.Get(), kVipResourceInfoScriptClassName);
}

// Pairs the interface that GetDerivedObject looks for with the class name of the resulting value,
// here leading from a record to its setting.
constexpr std::array kVipServerInfoDerived{
    DerivedScriptClass{&IVipServerInfoSetting::kIid, kVipServerInfoSettingScriptClassName}};
constexpr std::array kVipPeerInfoDerived{
    DerivedScriptClass{&IVipPeerInfoSetting::kIid, kVipPeerInfoSettingScriptClassName}};

using S = IVipServerInfo;
using SS = IVipServerInfoSetting;
using P = IVipPeerInfo;
using PS = IVipPeerInfoSetting;

}  // namespace

const ZKLRT_Method kVipServerInfoScriptMethods[] = {
    {"__gc", CollectScriptObject<kHolder>, 0},
    {"GetDerivedObject",
     GetDerivedScriptObject<kVipServerInfoScriptClassName, kHolder, kVipServerInfoDerived>, 0},
    {"GetUrl", FaceGetText<Server, &S::GetUrl>, 0},
    {"GetReferenceUrl", FaceGetText<Server, &S::GetReferenceUrl>, 0},
    {"GetCookie", FaceGetText<Server, &S::GetCookie>, 0},
    {"GetResourceType", ServerGetResourceType, 0},
    {nullptr, nullptr, 0},
};

// Lists only what the setting adds. A setting value also answers GetUrl and the other getters,
// which come from the record's class and accept the child through Server.
const ZKLRT_Method kVipServerInfoSettingScriptMethods[] = {
    {"GetBasedObject",
     GetBasedScriptObject<kVipServerInfoSettingScriptClassName, kVipServerInfoScriptClassName,
                          kHolder>,
     0},
    {"SetUrl", SetText<ServerSetting<SS>, &SS::SetUrl>, 0},
    {"SetReferenceUrl", SetText<ServerSetting<SS>, &SS::SetReferenceUrl>, 0},
    {"SetCookie", SetText<ServerSetting<SS>, &SS::SetCookie>, 0},
    {"SetResourceType", FaceSetInteger<ServerSetting<SS>, &SS::SetResourceType>, 0},
    {nullptr, nullptr, 0},
};

// The one parent whose GetDerivedObject takes only its own class.
const ZKLRT_Method kVipPeerInfoScriptMethods[] = {
    {"__gc", CollectScriptObject<kHolder>, 0},
    {"GetDerivedObject",
     GetDerivedScriptObject<kVipPeerInfoScriptClassName, kHolder, kVipPeerInfoDerived,
                            DerivedCastArgument::ExactClass>,
     0},
    {"GetPeerId", PeerGetPeerId, 0},
    {"GetIp", FaceGetText<Peer, &P::GetIp>, 0},
    {"GetTcpPort", FaceGet<Peer, &P::GetTcpPort, uint16_t>, 0},
    {"GetUdpPort", FaceGet<Peer, &P::GetUdpPort, uint16_t>, 0},
    {"GetAbility", FaceGet<Peer, &P::GetAbility>, 0},
    {"GetResourceOrigin", FaceGet<Peer, &P::GetResourceOrigin>, 0},
    {"GetResourceType", FaceGet<Peer, &P::GetResourceType>, 0},
    {"GetResourceLevel", FaceGet<Peer, &P::GetResourceLevel>, 0},
    {"GetResourceProirity", FaceGet<Peer, &P::GetResourceProirity>, 0},
    {"GetRemoteTaskId", FaceGet<PeerFace<IVipPeerInfo2>, &IVipPeerInfo2::GetRemoteTaskId, uint64_t>,
     0},
    {"GetUploadResourceTypeAndAuthentication", PeerGetUploadResourceTypeAndAuthentication, 0},
    {nullptr, nullptr, 0},
};

// The last two setters query newer faces of the peer, so they return no values on an object that
// lacks them, even where the other setters work.
const ZKLRT_Method kVipPeerInfoSettingScriptMethods[] = {
    {"GetBasedObject",
     GetBasedScriptObject<kVipPeerInfoSettingScriptClassName, kVipPeerInfoScriptClassName, kHolder>,
     0},
    {"SetPeerId", PeerSetPeerId, 0},
    {"SetIp", SetText<PeerSetting<PS>, &PS::SetIp>, 0},
    {"SetTcpPort", PeerSetPort<&PS::SetTcpPort>, 0},
    {"SetUdpPort", PeerSetPort<&PS::SetUdpPort>, 0},
    {"SetAbility", FaceSetInteger<PeerSetting<PS>, &PS::SetAbility>, 0},
    {"SetResourceOrigin", FaceSetInteger<PeerSetting<PS>, &PS::SetResourceOrigin>, 0},
    {"SetResourceType", FaceSetInteger<PeerSetting<PS>, &PS::SetResourceType>, 0},
    {"SetResourceLevel", FaceSetInteger<PeerSetting<PS>, &PS::SetResourceLevel>, 0},
    {"SetResourceProirity", FaceSetInteger<PeerSetting<PS>, &PS::SetResourceProirity>, 0},
    {"SetRemoteTaskId", PeerSetRemoteTaskId, 0},
    {"SetUploadResourceTypeAndAuthentication", PeerSetUploadResourceTypeAndAuthentication, 0},
    {nullptr, nullptr, 0},
};

// The form given to the collector must match the form the values are pushed in, which is kPlain in
// ListGetItem.
const ZKLRT_Method kVipResourceInfoScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"GetIp", FaceGetText<Resource, &IVipResourceInfo::GetIp>, 0},
    {"GetPort", FaceGet<Resource, &IVipResourceInfo::GetPort, uint16_t>, 0},
    {nullptr, nullptr, 0},
};

const ZKLRT_Method kVipResourceInfoListScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"GetCount", FaceGet<ResourceList, &IVipResourceInfoList::GetCount>, 0},
    {"GetItem", ListGetItem, 0},
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
