/*
 * Passes eD2k calls on to the loaded engine and turns its answers into HRESULTs. An option setter
 * runs through SetOption, which stores the value, and ApplyOption, which sends it with SendOption,
 * tells the owner and remembers the id. ReplayEmuleOptions walks the remembered ids through
 * SendOption alone, so the fields are the one source of what the engine is told. Links are made
 * plain before the engine parses them, and imports are handed to other classes together with this
 * helper. No lock guards the state: it belongs to one thread.
 */
#include "family/emule/EmuleDownloadHelper.h"

#include <algorithm>
#include <utility>

#include "engine/DownloadInterface.h"
#include "family/emule/Ed2kUrlInfo.h"
#include "family/emule/EmuleTaskImporter.h"
#include "family/emule/ImportUserCreditRequest.h"
#include "family/helper/EngineParse.h"
#include "family/helper/HelperText.h"
#include "family/helper/SideCommandStart.h"
#include "platform/text/BstrOut.h"
#include "platform/text/Text.h"

namespace ZkTorvane {
namespace {

// S_FALSE is a success code as well, so callers must compare with S_OK; SUCCEEDED is true for both
// answers.
HRESULT Switch(uint32_t value) { return value ? S_OK : S_FALSE; }

}  // namespace

HRESULT CEmuleDownloadHelper::Create(os::ComPtr<CEmuleDownloadHelper>* pHelper) {
    if (!pHelper) return E_INVALIDARG;
    if (!CDownloadInterface::IsLoaded()) return kEngineNotLoaded;
    *pHelper = os::ComObject<CEmuleDownloadHelper>::Create();
    return *pHelper ? S_OK : E_OUTOFMEMORY;
}

CEmuleDownloadHelper* GetEmuleDownloadHelperInstance() {
    static os::ComPtr<CEmuleDownloadHelper> instance;
    if (!instance) (void)CEmuleDownloadHelper::Create(&instance);
    return instance.Get();
}

void CEmuleDownloadHelper::SetOwner(IDownloadHelperOwner* owner) {
    ZK_ASSERT_THREAD(m_thread);
    m_owner = owner;
}

// Reads the stored fields and changes nothing here, which lets a first send and a replay share it.
// A new option needs a case in this switch, or its setter ends in the -1 below.
int32_t CEmuleDownloadHelper::SendOption(EmuleOptionId id) const {
    switch (id) {
        case kEmuleCryptMode:
            return CallEngine<&EngineFunctionTable::set_emule_crypt_option>(m_cryptMode);
        case kEmuleCompression:
            return CallEngine<&EngineFunctionTable::set_compress_enable>(m_compression);
        case kEmuleSecureIdent:
            return CallEngine<&EngineFunctionTable::set_secureident_option>(m_secureIdentFlags);
        case kEmuleKad:
            return CallEngine<&EngineFunctionTable::set_kad_enable>(m_kad);
        case kEmuleEd2kServer:
            return CallEngine<&EngineFunctionTable::set_ed2k_enable>(m_ed2kServer);
        case kEmuleAich:
            return CallEngine<&EngineFunctionTable::set_AICH_enable>(m_aich);
        case kEmuleKadPort:
            return CallEngine<&EngineFunctionTable::set_emule_kad_port>(uint32_t{m_kadPort});
        case kEmuleNickName: {
            // The conditional makes a temporary copy, and the reference keeps it alive until the
            // call is over. A name that was never set would go out with length 0.
            const std::u16string& name = m_nickName ? *m_nickName : std::u16string();
            return CallEngine<&EngineFunctionTable::set_nichname_u>(
                name.data(), static_cast<uint32_t>(name.size()));
        }
        // Has no stored value: the connect request is treated as an option so that it is recorded
        // and replayed in its turn among the others.
        case kEmuleConnectServer:
            return CallEngine<&EngineFunctionTable::connect_emule_server>(0u);
    }
    return -1;
}

HRESULT CEmuleDownloadHelper::ApplyOption(EmuleOptionId id) {
    ZK_ASSERT_THREAD(m_thread);
    // Nothing is fired or recorded before the engine has accepted, so a refused option leaves no
    // trace in the replay list.
    if (SendOption(id) != TE_OK) return E_FAIL;
    // The field already holds the new value here, so a listener that calls the getter reads what
    // was just set. Without an owner only the event is skipped.
    if (m_owner) m_owner->FireTorvanePropertyChanged(id);
    // Keeps one entry per id at its first position: nick name, crypt mode, nick name again leaves
    // {309, 302}. The replay then sends the latest nick name once, before the crypt mode.
    if (std::find(m_changedOptions.begin(), m_changedOptions.end(), id) == m_changedOptions.end())
        m_changedOptions.push_back(id);
    return S_OK;
}

template <class T>
HRESULT CEmuleDownloadHelper::SetOption(EmuleOptionId id, T* field, T value) {
    ZK_ASSERT_THREAD(m_thread);
    // The value has to be stored before the send because SendOption takes it from the field, not
    // from an argument. If crypt mode 5 is refused while 0 is stored, the field holds 5 during the
    // call and goes back to 0 after it.
    T previous = std::exchange(*field, std::move(value));
    const HRESULT hr = ApplyOption(id);
    if (FAILED(hr)) *field = std::move(previous);
    return hr;
}

void CEmuleDownloadHelper::ReplayEmuleOptions() {
    ZK_ASSERT_THREAD(m_thread);
    // Uses SendOption rather than ApplyOption: an event fired here could lead a listener to a
    // setter, and a push_back into the list would invalidate this loop's iterators.
    for (EmuleOptionId id : m_changedOptions) (void)SendOption(id);
}

HRESULT CEmuleDownloadHelper::GetValue(uint32_t value, uint32_t* pValue) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pValue) return E_INVALIDARG;
    *pValue = value;
    return S_OK;
}

HRESULT CEmuleDownloadHelper::SetCryptMode(uint32_t mode) {
    return SetOption(kEmuleCryptMode, &m_cryptMode, mode);
}
HRESULT CEmuleDownloadHelper::GetCryptMode(uint32_t* pMode) { return GetValue(m_cryptMode, pMode); }
HRESULT CEmuleDownloadHelper::EnableCompression(uint32_t enable) {
    return SetOption(kEmuleCompression, &m_compression, enable);
}
HRESULT CEmuleDownloadHelper::IsCompressionEnabled() { return Switch(m_compression); }
HRESULT CEmuleDownloadHelper::SetSecureIdentFlags(uint32_t flags) {
    return SetOption(kEmuleSecureIdent, &m_secureIdentFlags, flags);
}
HRESULT CEmuleDownloadHelper::GetSecureIdentFlags(uint32_t* pFlags) {
    return GetValue(m_secureIdentFlags, pFlags);
}
HRESULT CEmuleDownloadHelper::EnableKad(uint32_t enable) {
    return SetOption(kEmuleKad, &m_kad, enable);
}
HRESULT CEmuleDownloadHelper::IsKadEnabled() { return Switch(m_kad); }
HRESULT CEmuleDownloadHelper::EnableEd2kServer(uint32_t enable) {
    return SetOption(kEmuleEd2kServer, &m_ed2kServer, enable);
}
HRESULT CEmuleDownloadHelper::IsEd2kServerEnabled() { return Switch(m_ed2kServer); }
HRESULT CEmuleDownloadHelper::EnableAich(uint32_t enable) {
    return SetOption(kEmuleAich, &m_aich, enable);
}
HRESULT CEmuleDownloadHelper::IsAichEnabled() { return Switch(m_aich); }
HRESULT CEmuleDownloadHelper::SetKadPort(uint16_t port) {
    return SetOption(kEmuleKadPort, &m_kadPort, port);
}
HRESULT CEmuleDownloadHelper::GetKadPort(uint16_t* pPort) {
    // Written out because GetValue stores through a 32-bit pointer and the port is 16 bits wide.
    ZK_ASSERT_THREAD(m_thread);
    if (!pPort) return E_INVALIDARG;
    *pPort = m_kadPort;
    return S_OK;
}
HRESULT CEmuleDownloadHelper::SetNickName(const char16_t* name) {
    if (!name) return E_INVALIDARG;
    // Wrapped in an optional so that a refused first name goes back to "never set" rather than to
    // an empty text.
    return SetOption(kEmuleNickName, &m_nickName,
                     std::optional<std::u16string>(os::TextView(name)));
}
HRESULT CEmuleDownloadHelper::GetNickName(os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pText || *pText) return E_INVALIDARG;
    // For a name never set, *pText stays null as the check above required, and the answer is still
    // S_OK.
    return m_nickName ? os::CopyToBstrOut(*m_nickName, pText) : S_OK;
}
HRESULT CEmuleDownloadHelper::ConnectServer() { return ApplyOption(kEmuleConnectServer); }

HRESULT CEmuleDownloadHelper::SetConfigurationFilePath(const char16_t* path) {
    ZK_ASSERT_THREAD(m_thread);
    if (!path) return E_INVALIDARG;
    m_configurationPath = NormalizeTrailingBackslash(os::TextView(path), true);
    return S_OK;
}

HRESULT CEmuleDownloadHelper::GetConfigurationFilePath(os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    return os::CopyToBstrOut(m_configurationPath, pText);
}

HRESULT CEmuleDownloadHelper::ParseEd2kUrl(const char16_t* url, IEd2kUrlInfo** ppInfo) {
    ZK_ASSERT_THREAD(m_thread);
    if (!url || !ppInfo || *ppInfo) return E_INVALIDARG;
    te_ed2k_url_record record{};
    // The engine is given the plain form, so private and plain links share one path from here on.
    const std::u16string plain = PlainUrl(url);
    if (ParseEd2kUrlWithEngine(plain.c_str(), &record) != TE_OK) return E_FAIL;
    // Every failure to make the info object is folded into E_FAIL; the caller cannot tell it from
    // a refused link.
    return SUCCEEDED(CEd2kUrlInfo::CreateFromRecord(record, ppInfo)) ? S_OK : E_FAIL;
}

HRESULT CEmuleDownloadHelper::ParseEd2kServerUrl(const char16_t* url, os::BSTR* pServer,
                                                 uint16_t* pPort) {
    ZK_ASSERT_THREAD(m_thread);
    if (!url || !pServer || !pPort) return E_INVALIDARG;
    const std::u16string plain = PlainUrl(url);
    // Unlike the other text results, *pServer is a string the caller has already allocated, and
    // its length is the room offered: 32 blanks offer 32 characters. What the engine leaves in
    // capacity is not passed back, so the caller finds the end of the address by its NUL.
    uint32_t capacity = os::SysStringLen(*pServer);
    const int32_t result = CallEngine<&EngineFunctionTable::parse_ed2k_server_url_u>(
        plain.data(), static_cast<uint32_t>(plain.size()), *pServer, &capacity, pPort);
    return result == TE_OK ? S_OK : E_FAIL;
}

HRESULT CEmuleDownloadHelper::ImportUserCreditAsync(const char16_t* path, os::IUnknown* callback,
                                                    uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    if (!path) return E_INVALIDARG;
    // The lambda captures the caller's raw pointer, which is good only as long as the caller's
    // string lives; the request is given a string of its own.
    return StartSideCommand<CImportUserCreditRequest>(
        m_owner, callback, static_cast<IEmuleDownloadHelper*>(this), cookie,
        [path](CImportUserCreditRequest& request) {
            return request.SetCreditFile(std::u16string(os::TextView(path)));
        });
}

HRESULT CEmuleDownloadHelper::CreateTaskImporter(const char16_t* path, const char16_t* destination,
                                                 IEmuleTaskImporter** ppImporter) {
    ZK_ASSERT_THREAD(m_thread);
    if (!path) return E_INVALIDARG;
    // Only path is required. A null destination is let through and counts as empty text.
    return CEmuleTaskImporter::Create(std::u16string(os::TextView(path)),
                                      std::u16string(os::TextView(destination)), this, ppImporter);
}

}  // namespace ZkTorvane
