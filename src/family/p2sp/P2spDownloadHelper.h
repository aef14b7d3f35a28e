// CP2spDownloadHelper: the process-wide P2SP helper, also the kernel's URL
// parser. It parses URLs and file names through the engine, writes URL
// information back as text and asks the engine which schemes it supports.
// Interface thread; the process-wide reference ends it.
#pragma once

#include <string>
#include <string_view>

#include "family/helper/DownloadHelperOwner.h"
#include "family/p2sp/P2spDownloadHelperInterfaces.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CP2spDownloadHelper : public IP2spDownloadHelper, public IUrlParser {
public:
    using Interfaces = os::InterfaceMap<IP2spDownloadHelper, IUrlParser>;

    // The characters MakeUrl and ParseFileNameFromUrlPathEx first give the engine.
    static constexpr uint32_t kTextCapacity = 1024;
    // The longest URL text MakeUrl takes: more than a URL record can spell.
    static constexpr uint32_t kMaxUrlText = 1u << 16;

    // A new helper; kEngineNotLoaded while the engine library is not loaded,
    // E_OUTOFMEMORY when it cannot be made. Interface thread.
    [[nodiscard]] static HRESULT Create(os::ComPtr<CP2spDownloadHelper>* pHelper);

    // REQUIRES: owner outlives the helper or is cleared first. Interface thread.
    void SetOwner(IDownloadHelperOwner* owner);
    IDownloadHelperOwner* GetOwner() const { return m_owner; }

    HRESULT CreateUrlInfoSetting(IUrlInfo** ppInfo) override;
    HRESULT ParseUrl(const char16_t* url, IUrlInfo** ppInfo) override;
    HRESULT MakeUrl(IUrlInfo* info, os::BSTR* pText) override;
    HRESULT IsSchemaSupported(const char16_t* text) override;
    HRESULT ParseFileNameFromUrlPath(const char16_t* url, os::BSTR* pText) override;
    HRESULT CreateTaskImporter(const char16_t* path, IP2spTaskImporter** ppImporter) override;
    HRESULT ParseUrl(const char16_t* url, uint32_t codePage, IUrlInfo** ppInfo) override;
    HRESULT ParseFileNameFromUrlPathEx(const char16_t* url, uint32_t codePage,
                                       os::BSTR* pText) override;

protected:
    CP2spDownloadHelper() = default;
    virtual ~CP2spDownloadHelper() = default;
    CP2spDownloadHelper(const CP2spDownloadHelper&) = delete;
    CP2spDownloadHelper& operator=(const CP2spDownloadHelper&) = delete;

private:
    IDownloadHelperOwner* m_owner = nullptr;
    os::ThreadChecker m_thread;  // the interface thread
};

// The process-wide helper, made on the first call; null while it cannot be made
// (a later call tries again). Interface thread.
CP2spDownloadHelper* GetP2spDownloadHelperInstance();

// The data file a P2SP import of path reads: for "<name>.vd" and "<name>.vd.cfg"
// (extensions in any case) the file "<name>" in the same folder; any other path,
// and one whose "<name>" would be empty, as given. Names split at "/" or "\". Any thread.
std::u16string P2spImportDataFilePath(std::u16string_view path);

}  // namespace ZkTorvane
