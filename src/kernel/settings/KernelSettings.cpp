/*
 * Holds the values the host has set, passes them to the engine and gives them back through the
 * getters. A typical setter compares with the kept value, calls the engine, keeps the new value
 * once the engine accepts it, fires a property change and records the setting's id. Replay walks
 * the recorded ids in the order they were first recorded and sends the kept values again, then the
 * forbidden pipes and the DCDN state. Task limits, speed modes and application limits live in
 * other objects the setters forward to. Work happens on the interface thread; SetSpeedLimitMode
 * may also start elsewhere and posts itself over.
 */
#include "kernel/settings/KernelSettings.h"

#include <algorithm>
#include <memory>

#include <openssl/crypto.h>

#include "engine/DownloadInterface.h"
#include "engine/EngineProxy.h"
#include "family/helper/HelperText.h"
#include "kernel/settings/DeferredSpeedLimitModeCall.h"
#include "kernel/taskmgr/TaskMgr.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

namespace {

// The engine's answer for text whose ANSI form is empty: no call is made.
constexpr int32_t kNoAnsiText = -1;

// Calls an engine function taking ANSI text and its byte length first.
template <auto Member, class... Rest>
int32_t CallWithAnsi(const std::u16string& text, Rest... rest) {
    const std::optional<std::string> ansi = ConvertWideToAnsi(text);
    // Text that cannot be converted and text that converts to nothing both give -1, which setters
    // that test the answer treat as a refusal. With "1.0" kept, SetProductVersion of an empty text
    // therefore returns S_FALSE and keeps "1.0".
    if (!ansi || ansi->empty()) return kNoAnsiText;
    // The length counts the bytes of the converted text, which can differ from the number of
    // UTF-16 units in it.
    return CallEngine<Member>(ansi->data(), static_cast<uint32_t>(ansi->size()), rest...);
}

HRESULT CopyOut(const std::u16string& value, os::BSTR* pText) {
    // The target must be a valid pointer to a null BSTR: writing over an existing string would
    // leak it. On success the caller owns the new string and frees it.
    if (!pText || *pText) return E_INVALIDARG;
    *pText = os::SysAllocString(value);
    return *pText ? S_OK : E_OUTOFMEMORY;
}

HRESULT CopyOut(uint32_t value, uint32_t* pValue) {
    if (!pValue) return E_INVALIDARG;
    *pValue = value;
    return S_OK;
}

// S_FALSE is a success code too, so a caller has to compare with S_OK; SUCCEEDED is true for both
// answers.
HRESULT OnOrOff(bool on) { return on ? S_OK : S_FALSE; }

// Guards the calls into the task manager: a queue number other than these two is turned away with
// E_INVALIDARG before it gets there.
bool IsQueue(uint32_t queue) { return queue == kStartQueueShared || queue == kStartQueueUser; }

}  // namespace

// Categories may be null, which ApplyUserIdentity tests for. The events, tasks, modes and
// applications pointers are used without a test and must be valid for as long as the settings are
// used.
CKernelSettings::CKernelSettings(ITorvane* kernel, CTorvaneEventFirer* events, CTaskMgr* tasks,
                                 CSpeedLimitModeArbiter* modes,
                                 CApplicationSpeedLimit* applications,
                                 IKernelCategoryMgr* categories)
    : m_kernel(kernel),
      m_events(events),
      m_tasks(tasks),
      m_modes(modes),
      m_applications(applications),
      m_categories(categories) {}

void CKernelSettings::PublishInterfaceCall(os::HWND window, uint32_t message, uint64_t threadId) {
    ZK_ASSERT_THREAD(m_thread);
    // A null window withdraws the published one, after which SetSpeedLimitMode fails on any
    // thread. The message and thread id may stay as they are, since they are read only after a
    // non-null window was seen.
    if (!window) {
        m_window.store(nullptr, std::memory_order_release);
        return;
    }
    m_interfaceCalledMessage.store(message, std::memory_order_relaxed);
    m_interfaceThreadId.store(threadId, std::memory_order_relaxed);
    // Last, with release: a thread that sees the window sees the rest.
    m_window.store(window, std::memory_order_release);
}

void CKernelSettings::RecordChangedSetting(uint32_t id) {
    ZK_ASSERT_THREAD(m_thread);
    // Each id is kept once, at the place of its first recording. Setting A, B and then A again
    // leaves A, B, and that is the order Replay follows.
    if (!IsRecorded(id)) m_recorded.push_back(id);
}

bool CKernelSettings::IsRecorded(uint32_t id) const {
    ZK_ASSERT_THREAD(m_thread);
    return std::find(m_recorded.begin(), m_recorded.end(), id) != m_recorded.end();
}

// The listener's answer is dropped, so a failing event does not turn a setting that was made into
// an error.
void CKernelSettings::Fire(uint32_t id) {
    ZK_ASSERT_THREAD(m_thread);
    (void)m_events->FireTorvanePropertyChanged(m_kernel, id);
}

HRESULT CKernelSettings::SetProductVersion(const char16_t* text) {
    ZK_ASSERT_THREAD(m_thread);
    if (!text) return E_INVALIDARG;
    // An unchanged text skips the engine and the event but is still recorded below. That way a
    // value equal to the initial one also takes part in the replay.
    if (m_productVersion != text) {
        const std::u16string value(text);
        // A refusal leaves the kept text, the event and the record untouched. This setter reports
        // it as S_FALSE, which SUCCEEDED does not tell from success.
        if (CallWithAnsi<&EngineFunctionTable::set_product_version>(value) != 0) return S_FALSE;
        m_productVersion = value;
        Fire(kSettingProductVersion);
    }
    RecordChangedSetting(kSettingProductVersion);
    return S_OK;
}

HRESULT CKernelSettings::SetProductFlag(uint32_t flag) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_productFlag != flag) {
        // As with the product version, a refused flag gives S_FALSE and the old flag stays in
        // force here.
        if (CallEngine<&EngineFunctionTable::set_product_flag>(flag) != 0) return S_FALSE;
        m_productFlag = flag;
        Fire(kSettingProductFlag);
    }
    RecordChangedSetting(kSettingProductFlag);
    return S_OK;
}

HRESULT CKernelSettings::SetPartnerId(const char16_t* text) {
    ZK_ASSERT_THREAD(m_thread);
    if (!text) return E_INVALIDARG;
    if (m_partnerId != text) {
        const std::u16string value(text);
        if (CallWithAnsi<&EngineFunctionTable::set_partner_id>(value) != 0) return S_FALSE;
        m_partnerId = value;
        Fire(kSettingPartnerId);
    }
    RecordChangedSetting(kSettingPartnerId);
    return S_OK;
}

HRESULT CKernelSettings::SetListenPort(uint16_t first, uint16_t second) {
    ZK_ASSERT_THREAD(m_thread);
    // The two ports are one setting: a change of either sends both, and the kept pair changes only
    // after the engine has taken them.
    if (m_listenPorts != std::pair(first, second)) {
        if (CallEngine<&EngineFunctionTable::set_listen_port>(first, second) != 0) return E_FAIL;
        m_listenPorts = {first, second};
        Fire(kSettingListenPort);
    }
    RecordChangedSetting(kSettingListenPort);
    return S_OK;
}

HRESULT CKernelSettings::EnableDht(bool value) {
    ZK_ASSERT_THREAD(m_thread);
    // -1 means not set yet, so the first call reaches the engine even when it switches off. After
    // that only a real change does: true, true, false makes two engine calls.
    if (m_dht == -1 || (m_dht != 0) != value) {
        (void)CallEngine<&EngineFunctionTable::set_dht_switch>(uint32_t(value));
        m_dht = value ? 1 : 0;
        Fire(kSettingDht);
    }
    RecordChangedSetting(kSettingDht);
    return S_OK;
}

HRESULT CKernelSettings::EnableUpnp(bool value) {
    ZK_ASSERT_THREAD(m_thread);
    // The same three-state rule as for DHT: -1 forces the first call through, whichever way it
    // switches.
    if (m_upnp == -1 || (m_upnp != 0) != value) {
        (void)CallEngine<&EngineFunctionTable::set_upnp_switch>(uint32_t(value));
        m_upnp = value ? 1 : 0;
        Fire(kSettingUpnp);
    }
    RecordChangedSetting(kSettingUpnp);
    return S_OK;
}

HRESULT CKernelSettings::SetHubProxy(IProxyInfo* proxy) {
    ZK_ASSERT_THREAD(m_thread);
    // A proxy equal to the kept one ends here, with no engine call and no event.
    if (m_hubProxy && m_hubProxy->IsEqual(proxy)) return S_OK;
    if (proxy) {
        // Checked on a copy first: a proxy the engine record cannot hold changes nothing.
        os::ComPtr<CProxyInfo> copy;
        HRESULT hr = CProxyInfo::CreateFromProxyRecord(nullptr, copy.Put());
        if (FAILED(hr)) return hr;
        copy->CopyFrom(proxy);
        te_proxy_record record{};
        hr = ToEngineProxy(*copy, &record);
        // This record served only to see whether the proxy fits, and ApplyEngineConfig builds its
        // own. It is wiped before the result is looked at, so the failing path does not leave the
        // password on the stack either.
        OPENSSL_cleanse(&record, sizeof(record));
        if (FAILED(hr)) return hr;
        m_hubProxy = std::move(copy);
    } else if (m_hubProxy) {
        (void)m_hubProxy->SetProxyType(kProxyTypeNone);
    }
    (void)ApplyEngineConfig();
    // Reached even if the engine refused the record, because the answer above is dropped. The
    // proxy stays kept, and Replay sends it again.
    Fire(kSettingHubProxy);
    RecordChangedSetting(kSettingHubProxy);
    return S_OK;
}

// Leaves a zeroed record and S_OK when no hub proxy was ever set, so the caller can send the
// result without a special case. A failure is that of ToEngineProxy. The caller must wipe the
// record after use.
HRESULT CKernelSettings::BuildHubProxyRecord(te_proxy_record* pRecord) {
    ZK_ASSERT_THREAD(m_thread);
    *pRecord = te_proxy_record{};
    if (!m_hubProxy) return S_OK;
    return ToEngineProxy(*m_hubProxy, pRecord);
}

HRESULT CKernelSettings::ApplyEngineConfig() {
    ZK_ASSERT_THREAD(m_thread);
    te_proxy_record record{};
    // A record that could not be built is not sent. The answer is then only a placeholder 0, and
    // the failed hr is what goes back to the caller.
    HRESULT hr = BuildHubProxyRecord(&record);
    const int32_t answer =
        SUCCEEDED(hr) ? CallEngine<&EngineFunctionTable::set_hub_proxy_u>(&record) : 0;
    // The record holds the proxy's password in the clear.
    OPENSSL_cleanse(&record, sizeof(record));
    if (FAILED(hr)) return hr;
    return answer == 0 ? S_OK : E_FAIL;
}

HRESULT CKernelSettings::SetCurrentLanguage(const char16_t* text, bool engineStarted) {
    ZK_ASSERT_THREAD(m_thread);
    if (!text) return E_INVALIDARG;
    // The caller tells whether the engine runs. If not, nothing is kept or recorded, so the host
    // has to set the language again after the start.
    if (!engineStarted) return kEngineNotStarted;
    if (m_currentLanguage != text) {
        const std::u16string value(text);
        // This engine function takes UTF-16 directly, and the size counts its units; an empty text
        // is passed on too, unlike through CallWithAnsi.
        if (CallEngine<&EngineFunctionTable::set_cur_language_u>(
                value.data(), static_cast<uint32_t>(value.size())) != 0)
            return E_FAIL;
        m_currentLanguage = value;
        Fire(kSettingCurrentLanguage);
    }
    RecordChangedSetting(kSettingCurrentLanguage);
    return S_OK;
}

// May be called on any thread, so it reads only the published atomics until it knows where it is.
// On the interface thread it acts at once; elsewhere it posts a call object, whose Run comes back
// here on the interface thread.
HRESULT CKernelSettings::SetSpeedLimitMode(uint32_t mode) {
    os::HWND window = m_window.load(std::memory_order_acquire);
    // The acquire pairs with the release store in PublishInterfaceCall, which is why relaxed loads
    // are enough for the thread id and the message below.
    if (!window) return E_FAIL;
    if (os::CurrentThreadId() != m_interfaceThreadId.load(std::memory_order_relaxed)) {
        // The unique_ptr owns the call until it is posted, so a failed post deletes it. The
        // release must follow a successful post, or the object would be deleted twice.
        auto call = std::make_unique<CDeferredSpeedLimitModeCall>(m_kernel, mode);
        if (!CDownloadInterface::PostCall(call.get(), window,
                                          m_interfaceCalledMessage.load(std::memory_order_relaxed)))
            return E_FAIL;
        // Posted: the message handler deletes it.
        (void)call.release();
        // The mode is not set yet: the result of the later Run does not come back to this caller.
        return E_PENDING;
    }
    ZK_ASSERT_THREAD(m_thread);
    // The event fires only if the arbiter reports a change, while the id is recorded in either
    // case.
    if (m_modes->SetSpeedLimitMode(mode)) Fire(kSettingSpeedLimitMode);
    RecordChangedSetting(kSettingSpeedLimitMode);
    return S_OK;
}

int32_t CKernelSettings::SendDownloadSpeedLimit(uint32_t limit) {
    // All bits set means no limit and needs an engine function of its own. It must be tested
    // before the division, which would turn it into 4194303.
    if (limit == 0xFFFFFFFF) return CallEngine<&EngineFunctionTable::cancel_speed_limit>();
    // The engine gets the limit divided by 1024 and rounded down: 1048576 is sent as 1024, and
    // 2047 as 1.
    return CallEngine<&EngineFunctionTable::set_speed_limit>(limit / 1024);
}

HRESULT CKernelSettings::SetDownloadSpeedLimit(uint32_t limit) {
    ZK_ASSERT_THREAD(m_thread);
    // Sent without comparing with the kept limit, so setting the same value again calls the engine
    // and fires the event again. A refusal changes nothing here.
    if (SendDownloadSpeedLimit(limit) != 0) return E_FAIL;
    m_downloadLimit = limit;
    Fire(kSettingDownloadSpeedLimit);
    RecordChangedSetting(kSettingDownloadSpeedLimit);
    return S_OK;
}

HRESULT CKernelSettings::SetUploadSpeedLimit(uint32_t limit) {
    ZK_ASSERT_THREAD(m_thread);
    (void)CallEngine<&EngineFunctionTable::set_upload_speed_limit>(limit);
    // The engine was called above in any case and its answer dropped; the comparison only spares
    // listeners an event without a change. The limit is sent as given, not divided as the download
    // limit is.
    if (m_uploadLimit != limit) {
        m_uploadLimit = limit;
        Fire(kSettingUploadSpeedLimit);
    }
    RecordChangedSetting(kSettingUploadSpeedLimit);
    return S_OK;
}

// The shared body of the four size and connection limit setters. Member picks the engine function,
// id names the event and the record, and kept points to the field that holds the value.
template <auto Member>
HRESULT CKernelSettings::SetSize(uint32_t id, uint32_t* kept, uint32_t value) {
    ZK_ASSERT_THREAD(m_thread);
    // An equal value returns before the record is made. A setting never moved from its initial
    // value is therefore not replayed.
    if (*kept == value) return S_OK;
    if (CallEngine<Member>(value) != 0) return E_FAIL;
    *kept = value;
    Fire(id);
    RecordChangedSetting(id);
    return S_OK;
}

HRESULT CKernelSettings::SetFileSystemBufferSize(uint32_t size) {
    ZK_ASSERT_THREAD(m_thread);
    return SetSize<&EngineFunctionTable::set_zk_file_system_bufsize>(kSettingFileSystemBufferSize,
                                                                     &m_bufferSize, size);
}

HRESULT CKernelSettings::SetFileSystemFlushBufferSize(uint32_t size) {
    ZK_ASSERT_THREAD(m_thread);
    return SetSize<&EngineFunctionTable::set_zk_file_system_flush_bufsize>(
        kSettingFileSystemFlushBufferSize, &m_flushBufferSize, size);
}

HRESULT CKernelSettings::SetHalfOpenConnectionLimit(uint32_t limit) {
    ZK_ASSERT_THREAD(m_thread);
    return SetSize<&EngineFunctionTable::set_syn_connection_limit>(kSettingHalfOpenConnectionLimit,
                                                                   &m_halfOpenLimit, limit);
}

HRESULT CKernelSettings::SetConnectionLimit(uint32_t limit) {
    ZK_ASSERT_THREAD(m_thread);
    return SetSize<&EngineFunctionTable::set_global_connection_limit>(kSettingConnectionLimit,
                                                                      &m_connectionLimit, limit);
}

HRESULT CKernelSettings::SetUserInfo(const char16_t* userName, const char16_t* userId,
                                     const char16_t* password) {
    ZK_ASSERT_THREAD(m_thread);
    // Set tells whether the identity changed. Only then do the engine and the categories hear of
    // it, but the id is recorded either way.
    if (m_identity.Set(userName, userId, password)) {
        ApplyUserIdentity();
        Fire(kSettingUserInfo);
    }
    RecordChangedSetting(kSettingUserInfo);
    return S_OK;
}

HRESULT CKernelSettings::OnLogin(int32_t state) {
    ZK_ASSERT_THREAD(m_thread);
    // A login state is neither recorded nor announced with an event; it matters only through the
    // identity it completes or withdraws.
    if (m_identity.SetLoginState(state)) ApplyUserIdentity();
    return S_OK;
}

void CKernelSettings::ApplyUserIdentity() {
    ZK_ASSERT_THREAD(m_thread);
    const int32_t state = m_identity.LoginState();
    const std::u16string& id = m_identity.UserId();
    // An empty id and the text "0" both count as no user. "0" is also what is sent in place of an
    // empty id, because CallWithAnsi would not send an empty text.
    const bool idValid = !id.empty() && id != u"0";
    if ((state == 0) == idValid) {
        (void)CallWithAnsi<&EngineFunctionTable::set_user_name>(state != 0 ? std::u16string()
                                                                           : m_identity.UserName());
        (void)CallWithAnsi<&EngineFunctionTable::set_user_id>(
            state != 0 || id.empty() ? std::u16string(u"0") : id);
    }
    // Only a confirmed login vouches for the digest of this user.
    if (state == 0 && m_categories)
        m_categories->ApplyUserIdentity(m_identity.CurrentUserName(), m_identity.Digest());
}

HRESULT CKernelSettings::SetStartedTaskLimit(uint32_t limit, uint32_t queue) {
    ZK_ASSERT_THREAD(m_thread);
    if (!IsQueue(queue)) return E_INVALIDARG;
    // The task manager holds the value and this class keeps no copy. The comparison is against the
    // given queue alone, so the two queues are set independently.
    if (m_tasks->GetStartedTaskLimit(queue) == limit) return S_OK;
    m_tasks->SetStartedTaskLimit(queue, limit);
    Fire(kSettingStartedTaskLimit);
    return S_OK;
}

HRESULT CKernelSettings::SetSmartMoveTimeout(uint32_t seconds, uint32_t queue) {
    ZK_ASSERT_THREAD(m_thread);
    if (!IsQueue(queue)) return E_INVALIDARG;
    // Zero is turned into the largest value before the comparison. Setting 0 while 0xFFFFFFFF is
    // in force therefore counts as no change and fires nothing.
    if (seconds == 0) seconds = 0xFFFFFFFF;
    if (m_tasks->GetSmartMoveTimeout(queue) == seconds) return S_OK;
    m_tasks->SetSmartMoveTimeout(queue, seconds);
    Fire(kSettingSmartMoveTimeout);
    return S_OK;
}

HRESULT CKernelSettings::EnableCommonP2sChannel(bool value) {
    ZK_ASSERT_THREAD(m_thread);
    // No change is reported as S_FALSE, with no engine call and no record, where most other
    // setters here answer S_OK.
    if ((m_p2sChannel != 0) == value) return S_FALSE;
    // The two channel setters share one engine function: its first argument is 0 for this channel
    // and 1 for the P2P one. ReplaySetting must use the same numbers.
    if (CallEngine<&EngineFunctionTable::set_channel_switch>(0u, uint32_t(value)) != 0)
        return E_FAIL;
    m_p2sChannel = value;
    Fire(kSettingP2sChannel);
    RecordChangedSetting(kSettingP2sChannel);
    return S_OK;
}

HRESULT CKernelSettings::EnableCommonP2pChannel(bool value) {
    ZK_ASSERT_THREAD(m_thread);
    // Works as EnableCommonP2sChannel does, on its own field and with channel number 1.
    if ((m_p2pChannel != 0) == value) return S_FALSE;
    if (CallEngine<&EngineFunctionTable::set_channel_switch>(1u, uint32_t(value)) != 0)
        return E_FAIL;
    m_p2pChannel = value;
    Fire(kSettingP2pChannel);
    RecordChangedSetting(kSettingP2pChannel);
    return S_OK;
}

HRESULT CKernelSettings::SetJumpKey(const char16_t* text) {
    ZK_ASSERT_THREAD(m_thread);
    if (!text) return E_INVALIDARG;
    // Compared with the kept key, which ReplaySetting clears. After a replay the same non-empty
    // key therefore counts as new and goes to the engine again.
    if (m_jumpKey != text) {
        const std::u16string value(text);
        // The engine's third value has no content the kernel knows of.
        if (CallWithAnsi<&EngineFunctionTable::set_jmp_key>(value, 0u) != 0) return E_FAIL;
        m_jumpKey = value;
        Fire(kSettingJumpKey);
    }
    RecordChangedSetting(kSettingJumpKey);
    return S_OK;
}

HRESULT CKernelSettings::SetApplicationSpeedLimit(uint32_t kind, uint32_t download, uint32_t upload,
                                                  bool critical, uint32_t durationMs,
                                                  uint32_t* pCookie) {
    ZK_ASSERT_THREAD(m_thread);
    // A timed entry that never ends and whose cookie nobody holds could never go.
    if (!critical && durationMs == CApplicationSpeedLimit::kForever && !pCookie)
        return E_INVALIDARG;
    // The entry is made and held by the application limit object, which also fills in the cookie.
    // This class only adds the event and the record.
    HRESULT hr = m_applications->Set(kind, download, upload, critical, durationMs, pCookie);
    if (FAILED(hr)) return hr;
    // Only a critical limit is announced from here; a timed one is recorded without an event.
    if (critical) Fire(kSettingApplicationSpeedLimit);
    RecordChangedSetting(kSettingApplicationSpeedLimit);
    return S_OK;
}

HRESULT CKernelSettings::AddSpeedProtectProcess(const char16_t* name, uint32_t kind) {
    ZK_ASSERT_THREAD(m_thread);
    if (!name || kind >= kProtectKindCount) return E_INVALIDARG;
    std::vector<std::u16string>& names = m_protected[kind];
    // Adding a name twice keeps it once, so the replayed list has no duplicates. The match is
    // exact, including case. The engine call below is made for a repeated name as well.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
    const te_char* one[] = {name};
    // The name was kept before this call, so a refusal gives E_FAIL but the name stays in the list
    // and is sent again by Replay.
    const int32_t answer =
        CallEngine<&EngineFunctionTable::add_process_to_protected_process_list>(one, 1u, kind);
    Fire(kSettingProtectProcess);
    RecordChangedSetting(kSettingProtectProcess);
    return answer == 0 ? S_OK : E_FAIL;
}

HRESULT CKernelSettings::SetLanUserCount(uint32_t count) {
    ZK_ASSERT_THREAD(m_thread);
    m_lanUserCount = count;
    // The count is already kept at this point, and the event and the record follow whatever the
    // answer is. E_FAIL tells only that the engine did not take it this time.
    const int32_t answer = CallEngine<&EngineFunctionTable::notify_current_lan_user_count>(count);
    Fire(kSettingLanUserCount);
    RecordChangedSetting(kSettingLanUserCount);
    return answer == 0 ? S_OK : E_FAIL;
}

HRESULT CKernelSettings::SetTemporarySpeedLimitMode(uint32_t mode, uint32_t seconds,
                                                    uint32_t priority, uint32_t* pCookie) {
    ZK_ASSERT_THREAD(m_thread);
    // One priority is accepted; any other is refused before the arbiter is touched.
    if (priority != kTemporaryModePriority) return E_INVALIDARG;
    const uint32_t cookie = m_modes->SetTemporarySpeedLimitMode(mode, priority, seconds);
    // The cookie is optional. A caller that passes null has nothing to give
    // CancelTemporarySpeedLimitMode later.
    if (pCookie) *pCookie = cookie;
    // Recorded under the same id as the lasting mode, because the replay of that id has the
    // arbiter apply its state as a whole. No event is fired from here.
    RecordChangedSetting(kSettingSpeedLimitMode);
    return S_OK;
}

HRESULT CKernelSettings::CancelTemporarySpeedLimitMode(uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    m_modes->CancelTemporarySpeedLimitMode(cookie);
    return S_OK;
}

HRESULT CKernelSettings::RemoveSpeedProtectProcess(const char16_t* name, uint32_t kind) {
    ZK_ASSERT_THREAD(m_thread);
    if (!name || kind >= kProtectKindCount) return E_INVALIDARG;
    // Dropped from the kept list first, so a replay no longer sends it even if the engine refuses
    // the removal. A name that was not kept is still passed to the engine.
    std::erase(m_protected[kind], name);
    const te_char* one[] = {name};
    return CallEngine<&EngineFunctionTable::remove_process_from_proteced_process_list>(one, 1u,
                                                                                       kind) == 0
               ? S_OK
               : E_FAIL;
}

HRESULT CKernelSettings::EnableProcessProtect(uint32_t kind, bool enable) {
    ZK_ASSERT_THREAD(m_thread);
    if (kind >= kProtectKindCount) return E_INVALIDARG;
    const auto kept = m_protectSwitches.find(kind);
    // A kind with no entry has no known state, so its first call goes through even with enable
    // false. Only a repeat of a known state gives S_FALSE.
    if (kept != m_protectSwitches.end() && (kept->second != 0) == enable) return S_FALSE;
    m_protectSwitches[kind] = enable;
    // The engine takes an array of pairs and its length; here it is one pair, which has to live
    // only for the call.
    const te_process_protect_switch pair{kind, uint32_t(enable)};
    (void)CallEngine<&EngineFunctionTable::set_process_protect_switch>(1u, &pair);
    return S_OK;
}

HRESULT CKernelSettings::ForbidPipe(uint32_t kind, uint32_t subKind, bool forbid) {
    ZK_ASSERT_THREAD(m_thread);
    const auto listed =
        std::find(m_forbiddenPipes.begin(), m_forbiddenPipes.end(), std::pair(kind, subKind));
    // Stops both pointless cases: forbidding a listed pair and allowing an unlisted one. It also
    // ensures that listed points to a real element when the erase below is reached.
    if ((listed != m_forbiddenPipes.end()) == forbid) return S_FALSE;
    // The engine goes first, so a refusal leaves the list matching what the engine was last told.
    if (CallEngine<&EngineFunctionTable::forbid_pipes>(uint8_t(kind), uint8_t(subKind),
                                                       uint8_t(forbid)) != 0)
        return E_FAIL;
    if (forbid)
        m_forbiddenPipes.emplace_back(kind, subKind);
    else
        m_forbiddenPipes.erase(listed);
    return S_OK;
}

HRESULT CKernelSettings::EnableDcdn(uint32_t value) {
    ZK_ASSERT_THREAD(m_thread);
    // Kept before the engine is asked, so a refused value is still the one Replay sends and
    // IsDcdnEnabled reports.
    m_dcdn = value;
    return CallEngine<&EngineFunctionTable::switch_dcdn_func>(value) == 0 ? S_OK : E_FAIL;
}

HRESULT CKernelSettings::EnableQueryDcdnResource(uint32_t value) {
    ZK_ASSERT_THREAD(m_thread);
    // Kept even on a refusal, as in EnableDcdn. Replay sends it right after that switch.
    m_queryDcdnResource = value;
    return CallEngine<&EngineFunctionTable::switch_query_dcdn_res_avaliable>(value) == 0 ? S_OK
                                                                                         : E_FAIL;
}

// Only stores the three values: this call sends nothing and fires nothing. Replay submits them,
// and an empty text there means that no quota is kept.
void CKernelSettings::KeepDcdnQuota(const std::u16string& text, uint64_t quota, uint32_t value) {
    ZK_ASSERT_THREAD(m_thread);
    m_dcdnQuotaText = text;
    m_dcdnQuota = quota;
    m_dcdnQuotaValue = value;
}

HRESULT CKernelSettings::DisableAccelerateForInvalidOrigin(bool disable) {
    ZK_ASSERT_THREAD(m_thread);
    // The engine's switch has the opposite sense, so disable true is sent and kept as 0.
    // IsAccelerateForInvalidOriginDisabled turns it back by testing for 0.
    const uint32_t enable = disable ? 0 : 1;
    if (CallEngine<&EngineFunctionTable::enable_multi_res_speedup_on_invalid_origin>(enable) != 0)
        return E_FAIL;
    m_accelerate = enable;
    return S_OK;
}

HRESULT CKernelSettings::SetEngineOptionMask(uint32_t bits, bool set) {
    // Bits outside the argument keep their state: with 6 kept, setting 3 gives 7, and clearing 3
    // from 6 gives 4.
    ZK_ASSERT_THREAD(m_thread);
    // Kept only: the engine has no function that takes the options.
    m_engineOptionMask = set ? (m_engineOptionMask | bits) : (m_engineOptionMask & ~bits);
    return S_OK;
}

// Getters.

HRESULT CKernelSettings::GetProductVersion(os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    return CopyOut(m_productVersion, pText);
}

HRESULT CKernelSettings::GetPartnerId(os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    return CopyOut(m_partnerId, pText);
}

HRESULT CKernelSettings::GetCurrentLanguage(os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    return CopyOut(m_currentLanguage, pText);
}

HRESULT CKernelSettings::GetJumpKey(os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    return CopyOut(m_jumpKey, pText);
}

HRESULT CKernelSettings::GetProductFlag(uint32_t* pValue) {
    ZK_ASSERT_THREAD(m_thread);
    return CopyOut(m_productFlag, pValue);
}

HRESULT CKernelSettings::GetDownloadSpeedLimit(uint32_t* pValue) {
    ZK_ASSERT_THREAD(m_thread);
    return CopyOut(m_downloadLimit, pValue);
}

HRESULT CKernelSettings::GetUploadSpeedLimit(uint32_t* pValue) {
    ZK_ASSERT_THREAD(m_thread);
    return CopyOut(m_uploadLimit, pValue);
}

HRESULT CKernelSettings::GetFileSystemBufferSize(uint32_t* pValue) {
    ZK_ASSERT_THREAD(m_thread);
    return CopyOut(m_bufferSize, pValue);
}

HRESULT CKernelSettings::GetFileSystemFlushBufferSize(uint32_t* pValue) {
    ZK_ASSERT_THREAD(m_thread);
    return CopyOut(m_flushBufferSize, pValue);
}

HRESULT CKernelSettings::GetHalfOpenConnectionLimit(uint32_t* pValue) {
    ZK_ASSERT_THREAD(m_thread);
    return CopyOut(m_halfOpenLimit, pValue);
}

HRESULT CKernelSettings::GetConnectionLimit(uint32_t* pValue) {
    ZK_ASSERT_THREAD(m_thread);
    return CopyOut(m_connectionLimit, pValue);
}

HRESULT CKernelSettings::GetListenPort(uint16_t* pFirst, uint16_t* pSecond) {
    ZK_ASSERT_THREAD(m_thread);
    // Both pointers are checked before either is written, so a caller never gets only one of the
    // ports.
    if (!pFirst || !pSecond) return E_INVALIDARG;
    *pFirst = m_listenPorts.first;
    *pSecond = m_listenPorts.second;
    return S_OK;
}

HRESULT CKernelSettings::GetSpeedLimitMode(uint32_t* pMode) {
    ZK_ASSERT_THREAD(m_thread);
    return CopyOut(m_modes->GetBaseMode(), pMode);
}

HRESULT CKernelSettings::GetUserInfo(os::BSTR* pUserName, os::BSTR* pUserId) {
    ZK_ASSERT_THREAD(m_thread);
    // Checked together up front: finding the second pointer unusable after the first string was
    // made would mean having to free it again.
    if (!pUserName || *pUserName || !pUserId || *pUserId) return E_INVALIDARG;
    HRESULT hr = CopyOut(m_identity.UserName(), pUserName);
    if (FAILED(hr)) return hr;
    hr = CopyOut(m_identity.UserId(), pUserId);
    // All or nothing: if the id cannot be copied, the name already handed out is freed and its
    // pointer cleared, so the caller has nothing to free after a failure.
    if (FAILED(hr)) {
        os::SysFreeString(*pUserName);
        *pUserName = nullptr;
    }
    return hr;
}

HRESULT CKernelSettings::GetStartedTaskLimit(uint32_t* pValue, uint32_t queue) {
    ZK_ASSERT_THREAD(m_thread);
    if (!IsQueue(queue)) return E_INVALIDARG;
    return CopyOut(m_tasks->GetStartedTaskLimit(queue), pValue);
}

HRESULT CKernelSettings::GetSmartMoveTimeout(uint32_t* pValue, uint32_t queue) {
    ZK_ASSERT_THREAD(m_thread);
    if (!IsQueue(queue)) return E_INVALIDARG;
    return CopyOut(m_tasks->GetSmartMoveTimeout(queue), pValue);
}

HRESULT CKernelSettings::IsDhtEnabled() {
    ZK_ASSERT_THREAD(m_thread);
    // The unset state -1 reads as off, although it is not 0.
    return OnOrOff(m_dht != 0 && m_dht != -1);
}

HRESULT CKernelSettings::IsUpnpEnabled() {
    ZK_ASSERT_THREAD(m_thread);
    return OnOrOff(m_upnp != 0 && m_upnp != -1);
}

HRESULT CKernelSettings::IsCommonP2sChannelEnabled() {
    ZK_ASSERT_THREAD(m_thread);
    return OnOrOff(m_p2sChannel != 0);
}

HRESULT CKernelSettings::IsCommonP2pChannelEnabled() {
    ZK_ASSERT_THREAD(m_thread);
    return OnOrOff(m_p2pChannel != 0);
}

HRESULT CKernelSettings::IsDcdnEnabled() {
    ZK_ASSERT_THREAD(m_thread);
    return OnOrOff(m_dcdn != 0);
}

HRESULT CKernelSettings::IsQueryDcdnResourceEnabled() {
    ZK_ASSERT_THREAD(m_thread);
    return OnOrOff(m_queryDcdnResource != 0);
}

HRESULT CKernelSettings::IsAccelerateForInvalidOriginDisabled() {
    ZK_ASSERT_THREAD(m_thread);
    // Only a kept 0 counts as disabled, as DisableAccelerateForInvalidOrigin stores the engine's
    // enable value.
    return OnOrOff(m_accelerate == 0);
}

HRESULT CKernelSettings::IsPipeForbidden(uint32_t kind, uint32_t subKind) {
    ZK_ASSERT_THREAD(m_thread);
    return OnOrOff(std::find(m_forbiddenPipes.begin(), m_forbiddenPipes.end(),
                             std::pair(kind, subKind)) != m_forbiddenPipes.end());
}

HRESULT CKernelSettings::GetCurrentApplicationSpeedLimit(uint32_t* pKind, uint32_t* pDownload,
                                                         uint32_t* pUpload, bool* pCritical,
                                                         uint32_t* pExpiry) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pKind || !pDownload || !pUpload || !pCritical || !pExpiry) return E_INVALIDARG;
    // The limit object writes a 32-bit flag while the caller has a bool, so it goes through this
    // local and is converted afterwards.
    uint32_t critical = 0;
    m_applications->GetCurrent(pKind, pDownload, pUpload, &critical, pExpiry);
    *pCritical = critical != 0;
    return S_OK;
}

HRESULT CKernelSettings::GetCriticalApplicationSpeedLimit(uint32_t* pKind, uint32_t* pDownload,
                                                          uint32_t* pUpload) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pKind || !pDownload || !pUpload) return E_INVALIDARG;
    m_applications->GetCritical(pKind, pDownload, pUpload);
    return S_OK;
}

HRESULT CKernelSettings::QueryApplicationSpeedLimit(uint32_t cookie, uint32_t* pKind,
                                                    uint32_t* pDownload, uint32_t* pUpload,
                                                    bool* pCritical, uint32_t* pExpiry) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pKind || !pDownload || !pUpload || !pCritical || !pExpiry) return E_INVALIDARG;
    uint32_t critical = 0;
    // False means that there is no entry to report for the cookie. The caller's pCritical is then
    // left unwritten.
    if (!m_applications->Query(cookie, pKind, pDownload, pUpload, &critical, pExpiry))
        return E_FAIL;
    *pCritical = critical != 0;
    return S_OK;
}

HRESULT CKernelSettings::CancelApplicationSpeedLimit(uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    return m_applications->Cancel(cookie);
}

// The replay.

void CKernelSettings::SendProtectedProcesses() {
    ZK_ASSERT_THREAD(m_thread);
    for (uint32_t kind = 0; kind < kProtectKindCount; ++kind) {
        const std::vector<std::u16string>& names = m_protected[kind];
        // A kind whose names were all removed is skipped, so the engine is not called with an
        // empty list.
        if (names.empty()) continue;
        std::vector<const te_char*> texts;
        texts.reserve(names.size());
        // The pointers refer to the strings in m_protected, which must not change until the engine
        // call below returns. One call carries all names of a kind.
        for (const std::u16string& name : names) texts.push_back(name.c_str());
        (void)CallEngine<&EngineFunctionTable::add_process_to_protected_process_list>(
            texts.data(), static_cast<uint32_t>(texts.size()), kind);
    }
}

// Sends one kept setting to a restarted engine and ignores its answers, so one refusal does not
// stop the rest. It answers true only for the hub proxy, which tells Replay that the proxy and the
// client registration are done. An unknown id does nothing.
bool CKernelSettings::ReplaySetting(uint32_t id) {
    ZK_ASSERT_THREAD(m_thread);
    switch (id) {
        case kSettingProductVersion:
            (void)CallWithAnsi<&EngineFunctionTable::set_product_version>(m_productVersion);
            break;
        case kSettingProductFlag:
            (void)CallEngine<&EngineFunctionTable::set_product_flag>(m_productFlag);
            break;
        case kSettingPartnerId:
            (void)CallWithAnsi<&EngineFunctionTable::set_partner_id>(m_partnerId);
            break;
        case kSettingListenPort:
            (void)CallEngine<&EngineFunctionTable::set_listen_port>(m_listenPorts.first,
                                                                    m_listenPorts.second);
            break;
        // EnableDht stores 0 or 1 before it records this id, so the unset -1 is not what gets
        // sent.
        case kSettingDht:
            (void)CallEngine<&EngineFunctionTable::set_dht_switch>(uint32_t(m_dht));
            break;
        case kSettingUpnp:
            (void)CallEngine<&EngineFunctionTable::set_upnp_switch>(uint32_t(m_upnp));
            break;
        // The proxy is set before the client is registered. Replay keeps to the same order when it
        // has to do this step itself.
        case kSettingHubProxy:
            (void)ApplyEngineConfig();
            (void)CallEngine<&EngineFunctionTable::register_client>();
            return true;
        case kSettingCurrentLanguage:
            (void)CallEngine<&EngineFunctionTable::set_cur_language_u>(
                m_currentLanguage.data(), static_cast<uint32_t>(m_currentLanguage.size()));
            break;
        case kSettingSpeedLimitMode:
            // The arbiter holds the modes, so it is asked to apply them; this class has no value
            // of its own to send.
            m_modes->Apply(true);
            break;
        case kSettingDownloadSpeedLimit:
            (void)SendDownloadSpeedLimit(m_downloadLimit);
            break;
        case kSettingUploadSpeedLimit:
            (void)CallEngine<&EngineFunctionTable::set_upload_speed_limit>(m_uploadLimit);
            break;
        case kSettingFileSystemBufferSize:
            (void)CallEngine<&EngineFunctionTable::set_zk_file_system_bufsize>(m_bufferSize);
            break;
        case kSettingFileSystemFlushBufferSize:
            (void)CallEngine<&EngineFunctionTable::set_zk_file_system_flush_bufsize>(
                m_flushBufferSize);
            break;
        case kSettingHalfOpenConnectionLimit:
            (void)CallEngine<&EngineFunctionTable::set_syn_connection_limit>(m_halfOpenLimit);
            break;
        case kSettingConnectionLimit:
            (void)CallEngine<&EngineFunctionTable::set_global_connection_limit>(m_connectionLimit);
            break;
        case kSettingUserInfo:
            // Sends nothing: the kept user is dropped, and the host supplies the identity again
            // through SetUserInfo.
            m_identity.ForgetUser();
            break;
        case kSettingP2sChannel:
            (void)CallEngine<&EngineFunctionTable::set_channel_switch>(0u, m_p2sChannel);
            break;
        case kSettingP2pChannel:
            (void)CallEngine<&EngineFunctionTable::set_channel_switch>(1u, m_p2pChannel);
            break;
        case kSettingJumpKey:
            // Not sent again either. Clearing the kept key makes the next SetJumpKey differ from
            // it, so that call reaches the engine.
            m_jumpKey.clear();
            break;
        case kSettingApplicationSpeedLimit:
            m_applications->Apply(true);
            break;
        case kSettingProtectProcess:
            SendProtectedProcesses();
            break;
        case kSettingLanUserCount:
            (void)CallEngine<&EngineFunctionTable::notify_current_lan_user_count>(m_lanUserCount);
            break;
        default:
            break;
    }
    return false;
}

void CKernelSettings::Replay(bool withEngine) {
    ZK_ASSERT_THREAD(m_thread);
    bool hubProxySent = false;
    // A copy: nothing in the replay records, but the walk must not depend on it.
    const std::vector<uint32_t> ids = m_recorded;
    for (uint32_t id : ids) {
        // Ids above this bound can be recorded, and IsRecorded finds them, but they take no part
        // in the replay.
        if (id > kLastReplayedSetting) continue;
        if (ReplaySetting(id)) hubProxySent = true;
    }
    // A host that never set a hub proxy still needs its client registered. In that case a blank
    // proxy record goes out first, and the flag keeps this from happening twice.
    if (withEngine && !hubProxySent) {
        (void)ApplyEngineConfig();
        (void)CallEngine<&EngineFunctionTable::register_client>();
    }
    // The list holds forbidden pairs only, so the last argument is a constant 1. Allowed pipes
    // need no call.
    for (const auto& [kind, subKind] : m_forbiddenPipes)
        (void)CallEngine<&EngineFunctionTable::forbid_pipes>(uint8_t(kind), uint8_t(subKind),
                                                             uint8_t(1));
    // Without a kept quota the replay ends here, and neither the two DCDN switches nor the DCDN
    // tasks are sent.
    if (m_dcdnQuotaText.empty()) return;
    te_handle handle = 0;
    // The handle is released at once, without asking for the outcome. It is released only after an
    // accepted submit, since a refused one leaves nothing to give back.
    if (CallEngine<&EngineFunctionTable::submit_set_dcdn_quota_opt>(
            m_dcdnQuotaText.data(), static_cast<uint32_t>(m_dcdnQuotaText.size()), m_dcdnQuota,
            m_dcdnQuotaValue, &handle) == 0)
        (void)CallEngine<&EngineFunctionTable::release_opt_result>(handle);
    (void)CallEngine<&EngineFunctionTable::switch_dcdn_func>(m_dcdn);
    (void)CallEngine<&EngineFunctionTable::switch_query_dcdn_res_avaliable>(m_queryDcdnResource);
    // Last, so that the quota and both switches reach the engine before the tasks that depend on
    // DCDN.
    m_dcdnTasks.Replay();
}

}  // namespace ZkTorvane
