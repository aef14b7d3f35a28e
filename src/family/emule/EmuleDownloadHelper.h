// CEmuleDownloadHelper: the process-wide eD2k helper. It parses eD2k file and
// server links through the engine, makes importers, imports client credits and keeps the nine eD2k
// engine options, with the ids of those changed in the order of their first change, so that the
// kernel can send them again after an engine restart. Interface thread; the
// process-wide reference ends it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "family/emule/EmuleDownloadHelperInterfaces.h"
#include "family/helper/DownloadHelperOwner.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

// Property ids of the kernel's PropertyChanged event, one per eD2k option.
enum EmuleOptionId : uint32_t {
    kEmuleCryptMode = 302,
    kEmuleCompression = 303,
    kEmuleSecureIdent = 304,
    kEmuleKad = 305,
    kEmuleEd2kServer = 306,
    kEmuleAich = 307,
    kEmuleKadPort = 308,
    kEmuleNickName = 309,
    kEmuleConnectServer = 310,
};

class CEmuleDownloadHelper : public IEmuleDownloadHelper {
public:
    using Interfaces = os::InterfaceMap<IEmuleDownloadHelper>;

    // A new helper; kEngineNotLoaded while the engine library is not loaded,
    // E_OUTOFMEMORY when it cannot be made. Interface thread.
    [[nodiscard]] static HRESULT Create(os::ComPtr<CEmuleDownloadHelper>* pHelper);

    // REQUIRES: owner outlives the helper or is cleared first. Interface thread.
    void SetOwner(IDownloadHelperOwner* owner);
    IDownloadHelperOwner* GetOwner() const { return m_owner; }
    // The stored configuration folder, read by eD2k task creation and the importers.
    const std::u16string& GetConfigurationPath() const { return m_configurationPath; }
    // Sends every changed option again, in the order of first change, with its
    // stored value; the engine's answers are not looked at and nothing is fired.
    // Interface thread.
    void ReplayEmuleOptions();

    HRESULT ParseEd2kUrl(const char16_t* url, IEd2kUrlInfo** ppInfo) override;
    HRESULT ParseEd2kServerUrl(const char16_t* url, os::BSTR* pServer, uint16_t* pPort) override;
    HRESULT SetConfigurationFilePath(const char16_t* path) override;
    HRESULT GetConfigurationFilePath(os::BSTR* pText) override;
    HRESULT ImportUserCreditAsync(const char16_t* path, os::IUnknown* callback,
                                  uint32_t cookie) override;
    HRESULT SetCryptMode(uint32_t mode) override;
    HRESULT GetCryptMode(uint32_t* pMode) override;
    HRESULT EnableCompression(uint32_t enable) override;
    HRESULT IsCompressionEnabled() override;
    HRESULT SetSecureIdentFlags(uint32_t flags) override;
    HRESULT GetSecureIdentFlags(uint32_t* pFlags) override;
    HRESULT EnableKad(uint32_t enable) override;
    HRESULT IsKadEnabled() override;
    HRESULT EnableEd2kServer(uint32_t enable) override;
    HRESULT IsEd2kServerEnabled() override;
    HRESULT EnableAich(uint32_t enable) override;
    HRESULT IsAichEnabled() override;
    HRESULT SetKadPort(uint16_t port) override;
    HRESULT GetKadPort(uint16_t* pPort) override;
    HRESULT SetNickName(const char16_t* name) override;
    HRESULT GetNickName(os::BSTR* pText) override;
    HRESULT ConnectServer() override;
    HRESULT CreateTaskImporter(const char16_t* path, const char16_t* destination,
                               IEmuleTaskImporter** ppImporter) override;

protected:
    CEmuleDownloadHelper() = default;
    virtual ~CEmuleDownloadHelper() = default;
    CEmuleDownloadHelper(const CEmuleDownloadHelper&) = delete;
    CEmuleDownloadHelper& operator=(const CEmuleDownloadHelper&) = delete;

private:
    // The one setter body: the new value is stored, then sent; a refusal puts the
    // old value back. Interface thread.
    template <class T>
    HRESULT SetOption(EmuleOptionId id, T* field, T value);
    // Sends the option's stored value (and fires and records on success). Interface thread.
    HRESULT ApplyOption(EmuleOptionId id);
    int32_t SendOption(EmuleOptionId id) const;
    HRESULT GetValue(uint32_t value, uint32_t* pValue);

    IDownloadHelperOwner* m_owner = nullptr;
    std::u16string m_configurationPath;
    uint32_t m_cryptMode = 0;
    uint32_t m_compression = 0;
    uint32_t m_secureIdentFlags = 1;
    uint32_t m_kad = 0;
    uint32_t m_ed2kServer = 0;
    uint32_t m_aich = 0;
    uint16_t m_kadPort = 0;
    std::optional<std::u16string> m_nickName;
    std::vector<EmuleOptionId> m_changedOptions;
    os::ThreadChecker m_thread;  // the interface thread
};

// The process-wide helper, made on the first call; null while it cannot be made
// (a later call tries again). Interface thread.
CEmuleDownloadHelper* GetEmuleDownloadHelperInstance();

}  // namespace ZkTorvane
