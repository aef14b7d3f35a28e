/*
 * Exposes P2SP task extras, task importers, import results and URL values to Lua through five
 * tables that pair script method names with C functions. Simple getters, setters and asynchronous
 * requests are built from templates given a face and a pointer to an interface method. The
 * functions written out here cover the calls with several outputs, ids passed as hexadecimal text
 * or a varying number of results. Each of these takes its interface from argument 1, returns no
 * values when that is null, and otherwise pushes the result code first and the outputs after it.
 * No state is kept between calls.
 */
#include <string>

#include "family/p2sp/P2spTaskInterfaces.h"
#include "family/p2sp/import/P2spTaskImporterInterfaces.h"
#include "family/url/UrlInfoInterfaces.h"
#include "platform/com/Com.h"
#include "platform/text/Bstr.h"
#include "script/family/FamilyCallSinks.h"
#include "script/family/FamilyScriptMethods.h"
#include "script/family/FamilyScriptSupport.h"
#include "task/model/TaskFileOperatorInterfaces.h"

namespace ZkTorvane {

namespace {

// The extra's face and its GetBasedObject entry both use the holder form; the other four classes
// use the plain form in their faces and in their __gc or GetBasedObject entries. A change of form
// for one class has to be made in both places.
constexpr auto kHolder = ScriptForm::Holder;
constexpr auto kPlain = ScriptForm::Plain;

using Extra = ScriptFace<kP2spTaskExtraScriptClassName, kHolder>;
using Importer = ScriptFace<kP2spTaskImporterScriptClassName, kPlain>;
using ImporterResult = ScriptFace<kP2spTaskImporterResultScriptClassName, kPlain>;
// UrlInfo's methods serve UrlInfoSetting values too, and answer nothing for
// any other value.
using UrlInfo = ScriptFace<kUrlInfoScriptClassName, kPlain, SelfCheck::ClassOrDescendant>;
using UrlSetting = ScriptFace<kUrlInfoSettingScriptClassName, kPlain>;

// Two hexadecimal digits for each of the 20 bytes of an id, so 40 characters.
constexpr size_t kCidDigits = 2 * 20;

// Argument arg as a CID text: at least 40 characters of which the first 40 are
// hexadecimal digits (any after them are ignored), decoded into pCid. False
// for any other text.
bool ReadCidText(lua_State* L, int arg, uint8_t* pCid) {
    // The length test must come before the cut to 40 characters: with 39 characters the view would
    // be short of digits. A text of 45 characters passes the test and only its first 40 reach the
    // decoder.
    const std::u16string text = CheckScriptString(L, arg);
    if (text.size() < kCidDigits) return false;
    return DecodeHexKey(std::u16string_view(text).substr(0, kCidDigits), 20, pCid);
}

// SetOriginResourceRetryStrategy(times, interval). Both numbers are read only once the interface
// is known to exist, so a null interface ends the call before the arguments are looked at.
int SetRetryStrategy(lua_State* L) {
    os::ComPtr<IP2spTaskExtra> extra = Extra::Get<IP2spTaskExtra>(L);
    if (!extra) return 0;
    const uint32_t times = CheckScriptInt32(L, 2);
    const uint32_t interval = CheckScriptInt32(L, 3);
    PushResultCode(L, extra->SetOriginResourceRetryStrategy(times, interval));
    return 1;
}

int GetRetryStrategy(lua_State* L) {
    os::ComPtr<IP2spTaskExtra> extra = Extra::Get<IP2spTaskExtra>(L);
    if (!extra) return 0;
    uint32_t times = 0;
    uint32_t interval = 0;
    // Both outputs start at 0 and are pushed whatever the code says, so the script can count on
    // three results. The casts give the script the signed 32-bit reading: 0xFFFFFFFF arrives as
    // -1.
    PushResultCode(L, extra->GetOriginResourceRetryStrategy(&times, &interval));
    lua_pushinteger(L, static_cast<int32_t>(times));
    lua_pushinteger(L, static_cast<int32_t>(interval));
    return 3;
}

int SetResourceQueryCid(lua_State* L) {
    os::ComPtr<IP2spTaskExtra> extra = Extra::Get<IP2spTaskExtra>(L);
    if (!extra) return 0;
    uint8_t cid[20] = {};
    // A malformed id is reported as an E_INVALIDARG code and not raised as a script error. The
    // conditional also keeps the task from being called, so a partly filled or zeroed buffer is
    // not stored as an id.
    PushResultCode(L, ReadCidText(L, 2, cid) ? extra->SetResourceQueryCid(cid) : E_INVALIDARG);
    return 1;
}

int SetStatisticsReferenceUrl(lua_State* L) {
    // The statistics calls sit in the extra's script table but belong to another interface, so the
    // same script value is asked for IP2spTaskStatistics here.
    os::ComPtr<IP2spTaskStatistics> statistics = Extra::Get<IP2spTaskStatistics>(L);
    if (!statistics) return 0;
    const std::u16string url = CheckScriptString(L, 2);
    // The code page is optional, with 0xFFFFFFFF as its default. The getter starts from the same
    // value and casts it to a signed number, so a code page that the task leaves untouched reads
    // as -1 in the script.
    const uint32_t codePage = OptScriptInt32(L, 3, 0xFFFFFFFFu);
    PushResultCode(L, statistics->SetStatisticsReferenceUrl(url.c_str(), codePage));
    return 1;
}

int GetStatisticsReferenceUrl(lua_State* L) {
    os::ComPtr<IP2spTaskStatistics> statistics = Extra::Get<IP2spTaskStatistics>(L);
    if (!statistics) return 0;
    os::BSTR url = nullptr;
    uint32_t codePage = 0xFFFFFFFFu;
    PushResultCode(L, statistics->GetStatisticsReferenceUrl(&url, &codePage));
    PushScriptBstr(L, url);
    // The string belongs to this function after the call, and it is freed only after the push has
    // read it. Freeing a null string does nothing, so no test is needed.
    os::SysFreeString(url);
    lua_pushinteger(L, static_cast<int32_t>(codePage));
    return 3;
}

// GetResourceHubInfo(): the code [, the two ids in hexadecimal, the size].
int GetResourceHubInfo(lua_State* L) {
    os::ComPtr<IP2spTaskResourceHub> hub = Extra::Get<IP2spTaskResourceHub>(L);
    if (!hub) return 0;
    uint8_t cid[20] = {};
    uint8_t gcid[20] = {};
    uint64_t size = 0;
    const HRESULT hr = hub->GetResourceHubInfo(cid, gcid, &size);
    PushResultCode(L, hr);
    // A failed call returns the code alone, so a script sees nil for the ids and the size.
    // GetResourceQueryInfo differs: it keeps three results on failure too.
    if (FAILED(hr)) return 1;
    // Each 20-byte id becomes a text of 40 digits, the same length that ReadCidText asks for, so
    // an id read here can be passed back to the setters.
    lua_pushstring(L, EncodeHexKey(cid, sizeof cid).c_str());
    lua_pushstring(L, EncodeHexKey(gcid, sizeof gcid).c_str());
    PushScriptUInt64(L, size);
    return 4;
}

// GetOriginRequestHeader(): the code {, the header when there is one}.
int GetOriginRequestHeader(lua_State* L) {
    os::ComPtr<IP2spTaskResourceHub> hub = Extra::Get<IP2spTaskResourceHub>(L);
    if (!hub) return 0;
    os::BSTR header = nullptr;
    PushResultCode(L, hub->GetOriginRequestHeader(&header));
    // The header, not the code, decides the number of results: a successful call without a header
    // returns one value, and a header that came with any code is still pushed and freed.
    if (!header) return 1;
    PushScriptBstr(L, header);
    os::SysFreeString(header);
    return 2;
}

int SetResourceQueryInfo(lua_State* L) {
    os::ComPtr<IP2spTaskResourceQuery> query = Extra::Get<IP2spTaskResourceQuery>(L);
    if (!query) return 0;
    uint8_t cid[20] = {};
    const bool valid = ReadCidText(L, 2, cid);
    // The size is read before the id's validity is acted on, so argument 3 is checked even when
    // the id is already known to be bad. As in SetResourceQueryCid, a bad id gives E_INVALIDARG
    // without calling the task.
    const uint64_t size = CheckScriptInt64(L, 3);
    PushResultCode(L, valid ? query->SetResourceQueryInfo(cid, size) : E_INVALIDARG);
    return 1;
}

// GetResourceQueryInfo(): the code, the id ("" on failure) and the size.
int GetResourceQueryInfo(lua_State* L) {
    os::ComPtr<IP2spTaskResourceQuery> query = Extra::Get<IP2spTaskResourceQuery>(L);
    if (!query) return 0;
    uint8_t cid[20] = {};
    uint64_t size = 0;
    const HRESULT hr = query->GetResourceQueryInfo(cid, &size);
    // This pushes two values, the code and the id text; together with the size they make the three
    // results returned below.
    PushCodeAndHex(L, hr, cid, sizeof cid);
    PushScriptUInt64(L, size);
    return 3;
}

// GetUrl(): the code, the URL and the reference URL.
int GetImportedUrl(lua_State* L) {
    os::ComPtr<IP2spTaskImporterResult> result = ImporterResult::Get<IP2spTaskImporterResult>(L);
    if (!result) return 0;
    // Both strings start as null because they are pushed and freed whatever the code is; an output
    // that the call leaves alone must not hold a stray pointer.
    os::BSTR url = nullptr;
    os::BSTR reference = nullptr;
    PushResultCode(L, result->GetUrl(&url, &reference));
    PushScriptBstr(L, url);
    PushScriptBstr(L, reference);
    os::SysFreeString(url);
    os::SysFreeString(reference);
    return 3;
}

int GetImportedCodePage(lua_State* L) {
    // The code pages come from a second interface of the same import result. They are pushed in
    // the order URL, then reference URL, matching the order of GetUrl's two texts.
    os::ComPtr<ICodePage> pages = ImporterResult::Get<ICodePage>(L);
    if (!pages) return 0;
    int32_t urlPage = 0;
    int32_t referencePage = 0;
    PushResultCode(L, pages->GetCodePage(&urlPage, &referencePage));
    lua_pushinteger(L, urlPage);
    lua_pushinteger(L, referencePage);
    return 3;
}

}  // namespace

// The rows draw on several interfaces of one script value: the header setter is an
// IP2spTaskResourceHub method and RequeryResourceInfo an IP2spTaskResourceQuery method, both
// reached through the Extra face. Templates bind the interface method at compile time, so a
// changed signature shows up as a build error here. The row of nulls ends the table, so new rows
// go above it.
const ZKLRT_Method kP2spTaskExtraScriptMethods[] = {
    {"GetBasedObject",
     GetBasedScriptObject<kP2spTaskExtraScriptClassName, kTaskExtraScriptClassName, kHolder>, 0},
    {"SetOriginResourceRetryStrategy", SetRetryStrategy, 0},
    {"GetOriginResourceRetryStrategy", GetRetryStrategy, 0},
    {"SetResourceUsageStrategy", FaceSetInteger<Extra, &IP2spTaskExtra::SetResourceUsageStrategy>,
     0},
    {"GetResourceUsageStrategy", FaceInteger<Extra, &IP2spTaskExtra::GetResourceUsageStrategy>, 0},
    {"SetResourceReportStrategy", FaceSetInteger<Extra, &IP2spTaskExtra::SetResourceReportStrategy>,
     0},
    {"GetResourceReportStrategy", FaceInteger<Extra, &IP2spTaskExtra::GetResourceReportStrategy>,
     0},
    {"SetResourceQueryCid", SetResourceQueryCid, 0},
    {"GetResourceQueryCid", FaceHex<Extra, &IP2spTaskExtra::GetResourceQueryCid>, 0},
    {"SetStatisticsReferenceUrl", SetStatisticsReferenceUrl, 0},
    {"GetStatisticsReferenceUrl", GetStatisticsReferenceUrl, 0},
    {"SetOriginResourceThreadCount",
     FaceSetInteger<Extra, &IP2spTaskExtra::SetOriginResourceThreadCount>, 0},
    {"GetOriginResourceThreadCount",
     FaceInteger<Extra, &IP2spTaskExtra::GetOriginResourceThreadCount>, 0},
    {"RequestReceiveOriginResourceSizeAsync",
     FaceAsync<Extra, CReceiveOriginResourceSizeCallSink,
               &IP2spTaskExtra::RequestReceiveOriginResourceSizeAsync>,
     0},
    {"GetReceiveOriginResourceSize",
     FaceUInt64<Extra, &IP2spTaskExtra::GetReceiveOriginResourceSize>, 0},
    {"SetCookie", FaceSetText<Extra, &IP2spTaskExtra::SetCookie>, 0},
    {"GetCookie", FaceText<Extra, &IP2spTaskExtra::GetCookie>, 0},
    {"ExcludeReferenceFromRequest",
     FaceSetFlag<Extra, &IP2spTaskExtra::ExcludeReferenceFromRequest>, 0},
    {"IsReferenceExcludedFromRequest",
     FaceCode<Extra, &IP2spTaskExtra::IsReferenceExcludedFromRequest>, 0},
    {"SetIssueHub", FaceSetFlag<Extra, &IP2spTaskExtra::SetIssueHub>, 0},
    {"IsIssueHub", FaceCode<Extra, &IP2spTaskExtra::IsIssueHub>, 0},
    {"SetDownloadSpeedLimit", FaceSetInteger<Extra, &IP2spTaskExtra::SetDownloadSpeedLimit>, 0},
    {"GetDownloadSpeedLimit", FaceInteger<Extra, &IP2spTaskExtra::GetDownloadSpeedLimit>, 0},
    {"GetFileOperator",
     FaceObject<Extra, &IP2spTaskExtra::GetFileOperator, ITaskFileOperator4,
                kTaskFileOperatorScriptClassName, false, kPlain, ITaskFileOperator>,
     0},
    {"GetResourceHubInfo", GetResourceHubInfo, 0},
    {"SetOriginRequestHeader", FaceSetText<Extra, &IP2spTaskResourceHub::SetOriginRequestHeader>,
     0},
    {"GetOriginRequestHeader", GetOriginRequestHeader, 0},
    {"SetResourceQueryInfo", SetResourceQueryInfo, 0},
    {"GetResourceQueryInfo", GetResourceQueryInfo, 0},
    {"RequeryResourceInfo", FaceCode<Extra, &IP2spTaskResourceQuery::RequeryResourceInfo>, 0},
    {nullptr, nullptr, 0},
};

// Importing takes two steps: RequestResultAsync reports through its call sink, and GetResult hands
// the outcome to the script as a value of the importer result class, whose methods are in the next
// table. The __gc row ties collection of the script value to the plain form, the form the Importer
// face uses.
const ZKLRT_Method kP2spTaskImporterScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"RequestResultAsync",
     FaceAsync<Importer, CP2spTaskImportResultCallSink, &IP2spTaskImporter::RequestResultAsync>, 0},
    {"GetResult",
     FaceObject<Importer, &IP2spTaskImporter::GetResult, IP2spTaskImporterResult,
                kP2spTaskImporterResultScriptClassName, false>,
     0},
    {nullptr, nullptr, 0},
};

// GetDataFile has a single text output and so uses the template; the other two getters have two
// outputs each and need their own functions.
const ZKLRT_Method kP2spTaskImporterResultScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"GetUrl", GetImportedUrl, 0},
    {"GetDataFile", FaceText<ImporterResult, &IP2spTaskImporterResult::GetDataFile>, 0},
    {"GetCodePage", GetImportedCodePage, 0},
    {nullptr, nullptr, 0},
};

// These getters also serve settings values, because the UrlInfo face accepts descendants of its
// class. GetPort names uint16_t since its output is narrower than the 32-bit numbers used
// elsewhere, and GetCodePage comes from the later interface IUrlInfo2.
const ZKLRT_Method kUrlInfoScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"GetSchema", FaceText<UrlInfo, &IUrlInfo::GetSchema>, 0},
    {"GetUser", FaceText<UrlInfo, &IUrlInfo::GetUser>, 0},
    {"GetPassword", FaceText<UrlInfo, &IUrlInfo::GetPassword>, 0},
    {"GetHostName", FaceText<UrlInfo, &IUrlInfo::GetHostName>, 0},
    {"GetPort", FaceInteger<UrlInfo, &IUrlInfo::GetPort, uint16_t>, 0},
    {"GetPath", FaceText<UrlInfo, &IUrlInfo::GetPath>, 0},
    {"GetCodePage", FaceInteger<UrlInfo, &IUrlInfo2::GetCodePage>, 0},
    {nullptr, nullptr, 0},
};

// Only the setters are listed; reading goes through the UrlInfo methods. The setters are declared
// by IUrlInfo and IUrlInfo2, so the interface to ask the value for is given as a separate template
// argument: IUrlInfoSetting for most, IUrlInfoSetting2 for the code page. The Setting face has no
// descendant check, so it does not share UrlInfo's wider acceptance.
const ZKLRT_Method kUrlInfoSettingScriptMethods[] = {
    {"GetBasedObject",
     GetBasedScriptObject<kUrlInfoSettingScriptClassName, kUrlInfoScriptClassName, kPlain>, 0},
    {"SetSchema", FaceSetText<UrlSetting, &IUrlInfo::SetSchema, IUrlInfoSetting>, 0},
    {"SetUser", FaceSetText<UrlSetting, &IUrlInfo::SetUser, IUrlInfoSetting>, 0},
    {"SetPassword", FaceSetText<UrlSetting, &IUrlInfo::SetPassword, IUrlInfoSetting>, 0},
    {"SetHostName", FaceSetText<UrlSetting, &IUrlInfo::SetHostName, IUrlInfoSetting>, 0},
    {"SetPort", FaceSetInteger<UrlSetting, &IUrlInfo::SetPort, uint16_t, IUrlInfoSetting>, 0},
    {"SetPath", FaceSetText<UrlSetting, &IUrlInfo::SetPath, IUrlInfoSetting>, 0},
    {"SetCodePage", FaceSetInteger<UrlSetting, &IUrlInfo2::SetCodePage, uint32_t, IUrlInfoSetting2>,
     0},
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
