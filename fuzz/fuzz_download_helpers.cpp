// Links and torrents from outside through the download helpers and the engine's
// parsers. The first byte picks the road: links go through the eD2k, magnet and
// URL parses (and a parsed URL back to text); torrent bytes go through
// parse_seed_file_u into a seed-file information. No crash, no over-read, and
// every engine record is given back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzEngine.h"
#include "engine/EngineResultSet.h"
#include "family/bt/BtDownloadHelper.h"
#include "family/bt/torrent/BtSeedFileInfo.h"
#include "family/emule/EmuleDownloadHelper.h"
#include "family/p2sp/P2spDownloadHelper.h"
#include "foundation/PathUtil.h"
#include "platform/file/File.h"
#include "platform/text/Text.h"

using namespace ZkTorvane;

namespace {

std::u16string g_torrentPath;

void ParseLink(const std::u16string& link) {
    os::ComPtr<IEd2kUrlInfo> ed2k;
    if (GetEmuleDownloadHelperInstance()->ParseEd2kUrl(link.c_str(), ed2k.Put()) == S_OK) {
        os::BSTR name = nullptr;
        if (ed2k->GetFileName(&name) != S_OK || os::SysStringLen(name) > 1024) std::abort();
        os::SysFreeString(name);
    }
    uint8_t id[20];
    (void)GetBtDownloadHelperInstance()->ParseMagnetUrl(link.c_str(), id);
    CP2spDownloadHelper* p2sp = GetP2spDownloadHelperInstance();
    os::ComPtr<IUrlInfo> url;
    if (p2sp->ParseUrl(link.c_str(), url.Put()) == S_OK) {
        os::BSTR text = nullptr;
        if (SUCCEEDED(p2sp->MakeUrl(url.Get(), &text)) &&
            os::SysStringLen(text) >= CP2spDownloadHelper::kMaxUrlText) {
            std::abort();
        }
        os::SysFreeString(text);
    }
    os::BSTR name = nullptr;
    if (p2sp->ParseFileNameFromUrlPath(link.c_str(), &name) == S_OK &&
        os::SysStringLen(name) > CP2spDownloadHelper::kTextCapacity) {
        std::abort();
    }
    os::SysFreeString(name);
    (void)P2spImportDataFilePath(link);
}

void ParseTorrent(std::string_view bytes) {
    if (!os::WriteFile(g_torrentPath, bytes)) return;
    CEngineResultSet<te_seed_file_info, &EngineFunctionTable::release_seed_file_info_u> record;
    if (CallEngine<&EngineFunctionTable::parse_seed_file_u>(
            g_torrentPath.data(), static_cast<uint32_t>(g_torrentPath.size()), record.Put()) !=
            TE_OK ||
        !record.Get()) {
        return;
    }
    // What the engine hands out is always within the caps.
    os::ComPtr<CBtSeedFileInfo> info;
    if (FAILED(CBtSeedFileInfo::CreateFromRecord(record.Get(), &info))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zk::fuzz::StartEngineOrAbort();
    zk::win32::GetModuleFolder(&g_torrentPath);
    g_torrentPath += u"/fuzz_download_helpers.torrent";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        ParseTorrent(rest);
    } else {
        ParseLink(os::FromUtf8(rest));
    }
    return 0;
}
