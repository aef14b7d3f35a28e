// Magnet links and torrent file names from outside through the BitTorrent
// helper's CreateMagnetDownloader: a downloader is made only for a name that is
// one path component (the engine writes the torrent under it), or, without a
// name, for a link whose info hash the engine reads; it keeps the name it was
// given. Proxy masks of any value are taken.
// Input: byte 0 bit 0 = give a file name, bits 1-7 = proxy mask; then the link
// and the name in UTF-8, split at the first NUL.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzEngine.h"
#include "family/bt/BtDownloadHelper.h"
#include "foundation/PathUtil.h"
#include "foundation/links/ProxyInfo.h"
#include "platform/text/Text.h"

using namespace ZkTorvane;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zk::fuzz::StartEngineOrAbort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool named = data[0] & 1;
    const uint32_t mask = data[0] >> 1;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t split = rest.find('\0');
    const std::u16string link = os::FromUtf8(rest.substr(0, split));
    // The name ends at the next NUL, as the interface's null-terminated text does.
    std::u16string name =
        split == std::string_view::npos ? std::u16string() : os::FromUtf8(rest.substr(split + 1));
    name.resize(std::u16string_view(name.c_str()).size());

    CBtDownloadHelper* helper = GetBtDownloadHelperInstance();
    os::ComPtr<IBtMagnetDownloader> downloader;
    const HRESULT hr = helper->CreateMagnetDownloader(link.c_str(), named ? name.c_str() : nullptr,
                                                      downloader.Put());
    const bool byName = named && !name.empty();
    if (byName && !zk::win32::IsSinglePathComponent(name) && hr != E_INVALIDARG) std::abort();
    if (hr != S_OK) {
        if (downloader) std::abort();
        return 0;
    }
    uint8_t id[20];
    if (!byName && helper->ParseMagnetUrl(link.c_str(), id) != S_OK) std::abort();
    os::BSTR kept = nullptr;
    if (downloader->GetFileName(&kept) != S_OK) std::abort();
    if (std::u16string(kept) != (byName ? name : std::u16string())) std::abort();
    os::SysFreeString(kept);

    os::ComPtr<CProxyInfo> proxy;
    if (CProxyInfo::CreateFromProxyRecord(nullptr, proxy.Put()) != S_OK) std::abort();
    (void)proxy->SetProxyType(2);
    if (downloader->SetProxy(mask, proxy.Get()) != S_OK) std::abort();
    os::ComPtr<IProxyInfo> back;
    const HRESULT got = downloader->GetProxy(mask, back.Put());
    if ((got == S_OK) != (back != nullptr) || (got == S_OK) != ((mask & 0x3FF) != 0)) std::abort();
    return 0;
}
