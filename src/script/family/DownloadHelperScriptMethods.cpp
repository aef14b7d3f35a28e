/*
 * Binds the P2SP, BT and eMule download helpers to script methods: parsing links, creating
 * importers and downloaders, and reading or changing settings. Each function gets the interface
 * from the value at index 1, converts its arguments, calls the helper and pushes the results, and
 * it returns no values when the interface is not there. Results differ in when they appear: some
 * are pushed whatever the code, others only on success. Two eMule getters even put the value
 * before the code. A script has to know which kind it is calling.
 */
#include <string>
#include <type_traits>

#include "family/bt/BtDownloadHelperInterfaces.h"
#include "family/emule/EmuleDownloadHelperInterfaces.h"
#include "family/p2sp/P2spDownloadHelperInterfaces.h"
#include "platform/com/Com.h"
#include "platform/text/Bstr.h"
#include "script/family/FamilyCallSinks.h"
#include "script/family/FamilyScriptMethods.h"
#include "script/family/FamilyScriptSupport.h"

namespace ZkTorvane {

namespace {

constexpr auto kPlain = ScriptForm::Plain;

using P2sp = ScriptFace<kP2spDownloadHelperScriptClassName, kPlain>;
using Bt = ScriptFace<kBtDownloadHelperScriptClassName, kPlain>;
using Emule = ScriptFace<kEmuleDownloadHelperScriptClassName, kPlain>;

// Method(text, out object) -> code, then the object under Out: with IfOk only
// when the code is a success, else whenever one came back.
template <class Face, auto M, class Made, const char* Out, bool IfOk, class I = MemberClass<M>>
int CreateFromText(lua_State* L) {
    os::ComPtr<I> face = Face::template Get<I>(L);
    if (!face) return 0;
    const std::u16string text = CheckScriptString(L, 2);
    os::ComPtr<Made> made;
    const HRESULT hr = (face.Get()->*M)(text.c_str(), made.Put());
    PushResultCode(L, hr);
    // With IfOk a failing call gives one value even if an object was stored, and the smart pointer
    // then releases that object. Without IfOk the same call gives two values, the failing code and
    // the object.
    if (IfOk && FAILED(hr)) return 1;
    return 1 + PushObjectIfAny<kPlain>(L, made.Get(), Out);
}

// ParseUrl(url [, codePage]): the code {, the URL information}.
int ParseUrl(lua_State* L) {
    os::ComPtr<IUrlParser> parser = P2sp::Get<IUrlParser>(L);
    if (!parser) return 0;
    const std::u16string url = CheckScriptString(L, 2);
    // A missing code page becomes 0xFFFFFFFF, which is -1 as a signed number, the same mark for
    // "none given" that ParseFileNameFromUrlPath speaks of.
    const uint32_t codePage = OptScriptInt32(L, 3, 0xFFFFFFFFu);
    os::ComPtr<IUrlInfo> info;
    PushResultCode(L, parser->ParseUrl(url.c_str(), codePage, info.Put()));
    return 1 + PushObjectIfAny<kPlain>(L, info.Get(), kUrlInfoScriptClassName);
}

// MakeUrl(info): a UrlInfo value exactly; a UrlInfoSetting is refused, as the
// script passes its GetBasedObject.
int MakeUrl(lua_State* L) {
    os::ComPtr<IP2spDownloadHelper> helper = P2sp::Get<IP2spDownloadHelper>(L);
    if (!helper) return 0;
    // An argument of the wrong class ends the call with no values at all, not even a code, so the
    // script sees nil where it expects one.
    os::ComPtr<IUrlInfo> info = ScriptFace<kUrlInfoScriptClassName, kPlain>::Get<IUrlInfo>(L, 2);
    if (!info) return 0;
    os::BSTR url = nullptr;
    PushResultCode(L, helper->MakeUrl(info.Get(), &url));
    // The URL is pushed whatever the code says, so the script must check the code before using it.
    // The string starts as null in case the call stores nothing.
    PushScriptBstr(L, url);
    os::SysFreeString(url);
    return 2;
}

// ParseFileNameFromUrlPath(path [, codePage]): with a code page through the
// parser, without one through the helper (code page -1).
int ParseFileNameFromUrlPath(lua_State* L) {
    os::ComPtr<IP2spDownloadHelper> helper = P2sp::Get<IP2spDownloadHelper>(L);
    if (!helper) return 0;
    const std::u16string path = CheckScriptString(L, 2);
    os::BSTR name = nullptr;
    HRESULT hr = S_OK;
    // LUA_TNONE is -1 and LUA_TNIL is 0, so the comparison is true only for a real value. A
    // missing argument and an explicit nil both take the branch without a code page.
    if (lua_type(L, 3) > LUA_TNIL) {
        const uint32_t codePage = CheckScriptInt32(L, 3);
        // The parser is a second interface of the same helper value at index 1. If the object
        // doesn't offer it, the script gets no values, even though the helper itself was found.
        os::ComPtr<IUrlParser> parser = P2sp::Get<IUrlParser>(L);
        if (!parser) return 0;
        hr = parser->ParseFileNameFromUrlPathEx(path.c_str(), codePage, &name);
    } else {
        hr = helper->ParseFileNameFromUrlPath(path.c_str(), &name);
    }
    PushResultCode(L, hr);
    PushScriptBstr(L, name);
    os::SysFreeString(name);
    return 2;
}

// ParseMagnetUrl(link): the code [, the info hash in hexadecimal].
int ParseMagnetUrl(lua_State* L) {
    os::ComPtr<IBtDownloadHelper> helper = Bt::Get<IBtDownloadHelper>(L);
    if (!helper) return 0;
    const std::u16string link = CheckScriptString(L, 2);
    // The info hash is 20 bytes, which become 40 hexadecimal characters. id must remain a true
    // array, since sizeof would give the size of a pointer otherwise.
    uint8_t id[20] = {};
    const HRESULT hr = helper->ParseMagnetUrl(link.c_str(), id);
    PushResultCode(L, hr);
    // Only S_OK counts here, not every success: S_FALSE also returns the code alone, without a
    // hash.
    if (hr != S_OK) return 1;
    lua_pushstring(L, EncodeHexKey(id, sizeof id).c_str());
    return 2;
}

// ParseEd2kServerUrl(link): the code, the host and the port.
int ParseEd2kServerUrl(lua_State* L) {
    os::ComPtr<IEmuleDownloadHelper> helper = Emule::Get<IEmuleDownloadHelper>(L);
    if (!helper) return 0;
    const std::u16string link = CheckScriptString(L, 2);
    os::BSTR host = nullptr;
    uint16_t port = 0;
    PushResultCode(L, helper->ParseEd2kServerUrl(link.c_str(), &host, &port));
    // Host and port follow whatever the code is, so the count is always 3. When the call fails
    // without writing them, the host is null and the port is 0.
    PushScriptBstr(L, host);
    os::SysFreeString(host);
    lua_pushinteger(L, port);
    return 3;
}

// ImportUserCreditAsync(path, handler, cookie).
int ImportUserCreditAsync(lua_State* L) {
    os::ComPtr<IEmuleDownloadHelper> helper = Emule::Get<IEmuleDownloadHelper>(L);
    if (!helper) return 0;
    const std::u16string path = CheckScriptString(L, 2);
    // The handler is at index 3 because the path comes first. The lambda borrows path by
    // reference, and its buffer is gone once this function returns, so the pointer is good only
    // during the call itself.
    return CallScriptAsync<CImportUserCreditCallSink>(
        L, 3, [&](os::IUnknown* sink, uint32_t cookie) {
            return helper->ImportUserCreditAsync(path.c_str(), sink, cookie);
        });
}

// The two getters that push their value before the code.
template <auto M, class T>
int ValueThenCode(lua_State* L) {
    os::ComPtr<IEmuleDownloadHelper> helper = Emule::Get<IEmuleDownloadHelper>(L);
    if (!helper) return 0;
    // The value starts at 0 and is pushed even on failure, so a 0 means something only together
    // with the code that follows it.
    T value = 0;
    const HRESULT hr = (helper.Get()->*M)(&value);
    // A 16-bit value always fits, so port 65535 stays 65535. A 32-bit value goes through a signed
    // cast, which turns 0xFFFFFFFF into -1.
    if constexpr (std::is_same_v<T, uint16_t>)
        lua_pushinteger(L, value);
    else
        lua_pushinteger(L, static_cast<int32_t>(value));
    PushResultCode(L, hr);
    return 2;
}

// Shared by the on/off switches: passes the argument on as 1 or 0 and returns the code. It follows
// Lua's truth rules, so nil, false and a missing argument switch off, while everything else
// switches on, including the number 0 and an empty string.
template <auto M>
int Enable(lua_State* L) {
    os::ComPtr<IEmuleDownloadHelper> helper = Emule::Get<IEmuleDownloadHelper>(L);
    if (!helper) return 0;
    PushResultCode(L, (helper.Get()->*M)(lua_toboolean(L, 2) != 0 ? 1u : 0u));
    return 1;
}

}  // namespace

// The plain form's "__gc" stays: without it every value pushed would keep its
// reference to the helper.
const ZKLRT_Method kP2spDownloadHelperScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"CreateUrlInfoSetting",
     FaceObject<P2sp, &IP2spDownloadHelper::CreateUrlInfoSetting, IUrlInfo,
                kUrlInfoSettingScriptClassName, false>,
     0},
    {"ParseUrl", ParseUrl, 0},
    {"MakeUrl", MakeUrl, 0},
    {"IsSchemaSupported", FaceSetText<P2sp, &IP2spDownloadHelper::IsSchemaSupported>, 0},
    {"ParseFileNameFromUrlPath", ParseFileNameFromUrlPath, 0},
    {"CreateTaskImporter",
     CreateFromText<P2sp, &IP2spDownloadHelper::CreateTaskImporter, IP2spTaskImporter,
                    kP2spTaskImporterScriptClassName, false>,
     0},
    {nullptr, nullptr, 0},
};

// The seed file parser is given to the script only on success. A value from CreateMagnetDownloader
// differs from the others created here: its method table has no "__gc", so the script has to call
// DeleteSelf when finished with it.
const ZKLRT_Method kBtDownloadHelperScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"CreateSeedFileParser",
     CreateFromText<Bt, &IBtDownloadHelper::CreateSeedFileParser, IBtSeedFileParser,
                    kBtSeedFileParserScriptClassName, true>,
     0},
    {"CreateTaskImporter",
     FaceCreateFromTwoTexts<Bt, &IBtDownloadHelper::CreateTaskImporter, IBtTaskImporter,
                            kBtTaskImporterScriptClassName, true>,
     0},
    {"SetScheduledSeedingPeriod", FaceSetInteger<Bt, &IBtDownloadHelper::SetScheduledSeedingPeriod>,
     0},
    {"GetScheduledSeedingPeriod", FaceInteger<Bt, &IBtDownloadHelper::GetScheduledSeedingPeriod>,
     0},
    {"SetConfigurationFilePath", FaceSetText<Bt, &IBtDownloadHelper::SetConfigurationFilePath>, 0},
    {"GetConfigurationFilePath", FaceText<Bt, &IBtDownloadHelper::GetConfigurationFilePath>, 0},
    {"ParseMagnetUrl", ParseMagnetUrl, 0},
    {"SetMagnetDownloadSavePath", FaceSetText<Bt, &IBtDownloadHelper::SetMagnetDownloadSavePath>,
     0},
    {"GetMagnetDownloadSavePath", FaceText<Bt, &IBtDownloadHelper::GetMagnetDownloadSavePath, true>,
     0},
    {"CreateMagnetDownloader",
     FaceCreateFromTwoTexts<Bt, &IBtDownloadHelper::CreateMagnetDownloader, IBtMagnetDownloader,
                            kBtMagnetDownloaderScriptClassName, false>,
     0},
    {nullptr, nullptr, 0},
};

// GetSecureIdentFlags and GetKadPort return the value first and the code second, while
// GetCryptMode goes through FaceInteger like the getters of the other helpers; swapping one
// template for the other would change the order scripts see. The Is... entries use FaceCode, so
// their answer is the result code itself and not a separate boolean. SetKadPort names uint16_t to
// match the 16-bit port that GetKadPort reads.
const ZKLRT_Method kEmuleDownloadHelperScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"ParseEd2kUrl",
     CreateFromText<Emule, &IEmuleDownloadHelper::ParseEd2kUrl, IEd2kUrlInfo,
                    kEd2kUrlInfoScriptClassName, false>,
     0},
    {"ParseEd2kServerUrl", ParseEd2kServerUrl, 0},
    {"SetConfigurationFilePath",
     FaceSetText<Emule, &IEmuleDownloadHelper::SetConfigurationFilePath>, 0},
    {"GetConfigurationFilePath", FaceText<Emule, &IEmuleDownloadHelper::GetConfigurationFilePath>,
     0},
    {"ImportUserCreditAsync", ImportUserCreditAsync, 0},
    {"SetCryptMode", FaceSetInteger<Emule, &IEmuleDownloadHelper::SetCryptMode>, 0},
    {"GetCryptMode", FaceInteger<Emule, &IEmuleDownloadHelper::GetCryptMode>, 0},
    {"EnableCompression", Enable<&IEmuleDownloadHelper::EnableCompression>, 0},
    {"IsCompressionEnabled", FaceCode<Emule, &IEmuleDownloadHelper::IsCompressionEnabled>, 0},
    {"SetSecureIdentFlags", FaceSetInteger<Emule, &IEmuleDownloadHelper::SetSecureIdentFlags>, 0},
    {"GetSecureIdentFlags", ValueThenCode<&IEmuleDownloadHelper::GetSecureIdentFlags, uint32_t>, 0},
    {"EnableKad", Enable<&IEmuleDownloadHelper::EnableKad>, 0},
    {"IsKadEnabled", FaceCode<Emule, &IEmuleDownloadHelper::IsKadEnabled>, 0},
    {"EnableEd2kServer", Enable<&IEmuleDownloadHelper::EnableEd2kServer>, 0},
    {"IsEd2kServerEnabled", FaceCode<Emule, &IEmuleDownloadHelper::IsEd2kServerEnabled>, 0},
    {"EnableAich", Enable<&IEmuleDownloadHelper::EnableAich>, 0},
    {"IsAichEnabled", FaceCode<Emule, &IEmuleDownloadHelper::IsAichEnabled>, 0},
    {"SetKadPort", FaceSetInteger<Emule, &IEmuleDownloadHelper::SetKadPort, uint16_t>, 0},
    {"GetKadPort", ValueThenCode<&IEmuleDownloadHelper::GetKadPort, uint16_t>, 0},
    {"SetNickName", FaceSetText<Emule, &IEmuleDownloadHelper::SetNickName>, 0},
    {"GetNickName", FaceText<Emule, &IEmuleDownloadHelper::GetNickName>, 0},
    {"ConnectServer", FaceCode<Emule, &IEmuleDownloadHelper::ConnectServer>, 0},
    {"CreateTaskImporter",
     FaceCreateFromTwoTexts<Emule, &IEmuleDownloadHelper::CreateTaskImporter, IEmuleTaskImporter,
                            kEmuleTaskImporterScriptClassName, false>,
     0},
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
