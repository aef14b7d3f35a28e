/*
 * Binds the BT seed file parser, the parsed seed information, its file list, the magnet downloader
 * and the task importer to script methods. Simple getters and calls come from the Face templates,
 * and the functions written out here cover extra arguments, optional results and the magnet
 * downloader's lifetime. A script goes from parser to seed information to file list to file, each
 * step giving a new plain value. Such values release their object through "__gc", except the
 * magnet downloader, which the script ends with DeleteSelf.
 */
#include "family/bt/import/BtTaskImporterInterfaces.h"
#include "family/bt/magnet/BtMagnetDownloaderInterfaces.h"
#include "family/bt/torrent/BtSeedFileInterfaces.h"
#include "foundation/links/ProxyInfoInterfaces.h"
#include "platform/com/Com.h"
#include "platform/text/Bstr.h"
#include "script/family/FamilyCallSinks.h"
#include "script/family/FamilyScriptMethods.h"
#include "script/family/FamilyScriptSupport.h"
#include "task/file/FileInfoInterfaces.h"

namespace ZkTorvane {

namespace {

constexpr auto kPlain = ScriptForm::Plain;

using Parser = ScriptFace<kBtSeedFileParserScriptClassName, kPlain>;
using SeedInfo = ScriptFace<kBtSeedFileInfoScriptClassName, kPlain>;
using FileList = ScriptFace<kFileInfoListScriptClassName, kPlain>;
using FileInfo = ScriptFace<kFileInfoScriptClassName, kPlain>;
using Magnet = ScriptFace<kBtMagnetDownloaderScriptClassName, kPlain>;
using Importer = ScriptFace<kBtTaskImporterScriptClassName, kPlain>;
using ImporterResult = ScriptFace<kBtTaskImporterResultScriptClassName, kPlain>;

// GetTrackerUrl(index): the code, then the URL on success only. The string is freed on both paths,
// after the push, because this function owns whatever the call stored in it.
int GetTrackerUrl(lua_State* L) {
    os::ComPtr<IBtSeedFileInfo> info = SeedInfo::Get<IBtSeedFileInfo>(L);
    if (!info) return 0;
    const uint32_t index = CheckScriptInt32(L, 2);
    os::BSTR url = nullptr;
    const HRESULT hr = info->GetTrackerUrl(index, &url);
    PushResultCode(L, hr);
    if (SUCCEEDED(hr)) PushScriptBstr(L, url);
    os::SysFreeString(url);
    return SUCCEEDED(hr) ? 2 : 1;
}

// GetItem(index): the code, then the file if one came back. The index goes to the list as given,
// neither range-checked nor shifted from Lua's counting from 1, so a bad index is for the list to
// answer.
int GetItem(lua_State* L) {
    os::ComPtr<IFileInfoList> list = FileList::Get<IFileInfoList>(L);
    if (!list) return 0;
    const uint32_t index = CheckScriptInt32(L, 2);
    os::ComPtr<IFileInfo> item;
    PushResultCode(L, list->GetItem(index, item.Put()));
    return 1 + PushObjectIfAny<kPlain>(L, item.Get(), kFileInfoScriptClassName);
}

// DeleteSelf(): releases the downloader and frees the value's box, clearing
// the value's word first, so that every later call, a second DeleteSelf
// included, finds nothing and answers no values.
int DeleteSelf(lua_State* L) {
    (void)CheckScriptUserdata(L, 1, kBtMagnetDownloaderScriptClassName);
    return CollectPlainScriptObject(L);
}

// DownloadAsync(handler, cookie): the sink pushes this very value as the
// downloader, since a new one would never be collected.
int DownloadAsync(lua_State* L) {
    os::ComPtr<IBtMagnetDownloader> downloader = Magnet::Get<IBtMagnetDownloader>(L);
    if (!downloader) return 0;
    // The factory hands the sink the value at stack index 1, which is the downloader the script
    // called on, so that value must still be there when the factory runs. When the sink can't be
    // created, the null is returned as it is.
    auto make = [L] {
        os::ComPtr<CBtMagnetDownloadCallSink> sink =
            os::ComObject<CBtMagnetDownloadCallSink>::Create();
        if (sink) sink->KeepSource(L, 1);
        return sink;
    };
    // The 2 is the stack index of the handler, with the cookie after it. The local downloader
    // pointer holds its own reference, so the object outlives this call even if DeleteSelf runs on
    // the same value meanwhile.
    return CallScriptAsync<CBtMagnetDownloadCallSink>(
        L, 2,
        [&](os::IUnknown* sink, uint32_t cookie) {
            return downloader->DownloadAsync(sink, cookie);
        },
        make);
}

// GetStatus(): the code, then the status on success only, so a failed call never shows the initial
// 0 as a real status.
int GetStatus(lua_State* L) {
    os::ComPtr<IBtMagnetDownloader> downloader = Magnet::Get<IBtMagnetDownloader>(L);
    if (!downloader) return 0;
    uint32_t status = 0;
    const HRESULT hr = downloader->GetStatus(&status);
    PushResultCode(L, hr);
    if (FAILED(hr)) return 1;
    lua_pushinteger(L, static_cast<int32_t>(status));
    return 2;
}

// SetProxy(mask, proxy): a ProxyInfo or ProxyInfoSetting value, or nil or any
// value that is not a userdata for none; any other userdata is refused, never
// read as a proxy.
int SetProxy(lua_State* L) {
    os::ComPtr<IBtMagnetDownloader> downloader = Magnet::Get<IBtMagnetDownloader>(L);
    if (!downloader) return 0;
    const uint32_t mask = CheckScriptInt32(L, 2);
    os::ComPtr<IProxyInfo> proxy;
    // A missing argument has type LUA_TNONE and a light userdata has LUA_TLIGHTUSERDATA, so both
    // skip this block and mean no proxy, just as nil does.
    if (lua_type(L, 3) == LUA_TUSERDATA) {
        if (os::IUnknown* held = PlainObjectOf(ToScriptObject(L, 3, kProxyInfoScriptClassName)))
            (void)held->QueryInterface(IProxyInfo::kIid, proxy.PutVoid());
        // One test covers both refusals, a userdata of another class and an object without
        // IProxyInfo. Returning here leaves the downloader's proxy as it was, whereas going on
        // with null would ask for no proxy.
        if (!proxy) {
            PushResultCode(L, E_INVALIDARG);
            return 1;
        }
    }
    PushResultCode(L, downloader->SetProxy(mask, proxy.Get()));
    return 1;
}

// GetProxy(mask): the code, then the proxy if one came back, whatever the code says. It is pushed
// under the ProxyInfo class, the one SetProxy looks for, so a script can hand it straight back.
int GetProxy(lua_State* L) {
    os::ComPtr<IBtMagnetDownloader> downloader = Magnet::Get<IBtMagnetDownloader>(L);
    if (!downloader) return 0;
    const uint32_t mask = CheckScriptInt32(L, 2);
    os::ComPtr<IProxyInfo> proxy;
    PushResultCode(L, downloader->GetProxy(mask, proxy.Put()));
    return 1 + PushObjectIfAny<kPlain>(L, proxy.Get(), kProxyInfoScriptClassName);
}

}  // namespace

// The null entry ends each table, since the header declares them without a size; new methods go
// before it.
const ZKLRT_Method kBtSeedFileParserScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"ParseAsync", FaceAsync<Parser, CParseSeedFileCallSink, &IBtSeedFileParser::ParseAsync>, 0},
    {"GetResult",
     FaceObject<Parser, &IBtSeedFileParser::GetResult, IBtSeedFileInfo,
                kBtSeedFileInfoScriptClassName, true>,
     0},
    {nullptr, nullptr, 0},
};

const ZKLRT_Method kBtSeedFileInfoScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"GetInfoId", FaceHex<SeedInfo, &IBtSeedFileInfo::GetInfoId>, 0},
    {"GetTitle", FaceText<SeedInfo, &IBtSeedFileInfo::GetTitle, true>, 0},
    {"GetFileList",
     FaceObject<SeedInfo, &IBtSeedFileInfo::GetFileList, IFileInfoList,
                kFileInfoListScriptClassName, true>,
     0},
    {"GetTrackerCount", FaceInteger<SeedInfo, &IBtSeedFileInfo::GetTrackerCount>, 0},
    {"GetTrackerUrl", GetTrackerUrl, 0},
    {nullptr, nullptr, 0},
};

const ZKLRT_Method kFileInfoListScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"GetCount", FaceInteger<FileList, &IFileInfoList::GetCount>, 0},
    {"GetItem", GetItem, 0},
    {nullptr, nullptr, 0},
};

// The two index getters are members of IFileInfoIndex, not IFileInfo, so the file object must
// answer for that interface too.
const ZKLRT_Method kFileInfoScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"GetPath", FaceText<FileInfo, &IFileInfo::GetPath, true>, 0},
    {"GetName", FaceText<FileInfo, &IFileInfo::GetName, true>, 0},
    {"GetSize", FaceUInt64<FileInfo, &IFileInfo::GetSize>, 0},
    {"GetIndex", FaceInteger<FileInfo, &IFileInfoIndex::GetIndex>, 0},
    {"GetPrimitiveIndex", FaceInteger<FileInfo, &IFileInfoIndex::GetPrimitiveIndex>, 0},
    {nullptr, nullptr, 0},
};

// There is no "__gc" here, so a value the script merely drops keeps its downloader. DeleteSelf is
// the one entry that releases it.
const ZKLRT_Method kBtMagnetDownloaderScriptMethods[] = {
    {"DeleteSelf", DeleteSelf, 0},
    {"DownloadAsync", DownloadAsync, 0},
    {"Cancel", FaceCode<Magnet, &IBtMagnetDownloader::Cancel>, 0},
    {"GetStatus", GetStatus, 0},
    {"GetFileName", FaceText<Magnet, &IBtMagnetDownloader::GetFileName, true>, 0},
    {"SetProxy", SetProxy, 0},
    {"GetProxy", GetProxy, 0},
    {nullptr, nullptr, 0},
};

// Importing and asking for the result are two separate asynchronous calls, each with a sink class
// of its own. GetResult then gives a separate plain value with its own "__gc".
const ZKLRT_Method kBtTaskImporterScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"ImportAsync", FaceAsync<Importer, CBtTaskImportCallSink, &IBtTaskImporter::ImportAsync>, 0},
    {"Cancel", FaceCode<Importer, &IBtTaskImporter::Cancel>, 0},
    {"GetProgress", FaceInteger<Importer, &IBtTaskImporter::GetProgress>, 0},
    {"RequestResultAsync",
     FaceAsync<Importer, CBtTaskImportResultCallSink, &IBtTaskImporter::RequestResultAsync>, 0},
    {"GetResult",
     FaceObject<Importer, &IBtTaskImporter::GetResult, IBtTaskImporterResult,
                kBtTaskImporterResultScriptClassName, true>,
     0},
    {nullptr, nullptr, 0},
};

const ZKLRT_Method kBtTaskImporterResultScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"GetSeedFileName", FaceText<ImporterResult, &IBtTaskImporterResult::GetSeedFileName, true>, 0},
    {"GetRootPath", FaceText<ImporterResult, &IBtTaskImporterResult::GetRootPath, true>, 0},
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
