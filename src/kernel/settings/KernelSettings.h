// CKernelSettings: the host's settings of the engine as the kernel keeps them
// (ids 0 to 23 of PropertyChanged), the switches and lists the engine needs
// again after a restart, and the recorded ids in the order of first recording,
// which Replay hands to a restarted engine. A setter checks its value, hands a
// change to the engine, keeps it, fires PropertyChanged and records its id.
// Owned by the kernel object, which forwards its setting faces here; interface
// thread, but for SetSpeedLimitMode, which any thread may call.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/links/ProxyInfo.h"
#include "kernel/TorvaneInterfaces.h"
#include "kernel/TorvaneInternalInterfaces.h"
#include "kernel/events/TorvaneEventFirer.h"
#include "kernel/settings/DcdnTaskList.h"
#include "kernel/settings/UserIdentity.h"
#include "kernel/speed/ApplicationSpeedLimit.h"
#include "kernel/speed/SpeedLimitModeArbiter.h"
#include "platform/MessageLoop.h"
#include "platform/sync/ThreadChecker.h"
#include "transfer_engine.h"

namespace ZkTorvane {

class CTaskMgr;

// The property ids the settings fire and record.
enum KernelSettingId : uint32_t {
    kSettingProductVersion = 0,
    kSettingProductFlag = 1,
    kSettingPartnerId = 2,
    kSettingListenPort = 3,
    kSettingDht = 4,
    kSettingUpnp = 5,
    kSettingHubProxy = 6,
    kSettingCurrentLanguage = 7,
    kSettingSpeedLimitMode = 8,
    kSettingDownloadSpeedLimit = 9,
    kSettingUploadSpeedLimit = 10,
    kSettingFileSystemBufferSize = 11,
    kSettingFileSystemFlushBufferSize = 12,
    kSettingHalfOpenConnectionLimit = 13,
    kSettingConnectionLimit = 14,
    kSettingUserInfo = 15,
    kSettingStartedTaskLimit = 16,
    kSettingSmartMoveTimeout = 17,
    kSettingP2sChannel = 18,
    kSettingP2pChannel = 19,
    kSettingJumpKey = 20,
    kSettingApplicationSpeedLimit = 21,
    kSettingProtectProcess = 22,
    kSettingLanUserCount = 23,
    kLastReplayedSetting = 23,
};

class CKernelSettings final {
public:
    // Kinds of protected processes: 0 to kProtectKindCount - 1.
    static constexpr uint32_t kProtectKindCount = 5;
    // The only priority SetTemporarySpeedLimitMode takes.
    static constexpr uint32_t kTemporaryModePriority = 1000;
    // The engine option the mask's bit 1 stands for.
    static constexpr uint32_t kEngineOptionBits = 1;

    // REQUIRES: every pointer outlives the settings; kernel is the events' sender;
    // categories is the category side that stores the user's digest.
    CKernelSettings(ITorvane* kernel, CTorvaneEventFirer* events, CTaskMgr* tasks,
                    CSpeedLimitModeArbiter* modes, CApplicationSpeedLimit* applications,
                    IKernelCategoryMgr* categories);
    CKernelSettings(const CKernelSettings&) = delete;
    CKernelSettings& operator=(const CKernelSettings&) = delete;

    // Makes SetSpeedLimitMode of other threads post to window with message, for
    // the thread threadId; a null window stops it (E_FAIL). Interface thread.
    void PublishInterfaceCall(os::HWND window, uint32_t message, uint64_t threadId);

    // Ids 0 to 23, answered as the setting table gives: E_INVALIDARG for a null
    // text, S_FALSE or E_FAIL for a refusing engine (nothing kept or recorded).
    // A text whose ANSI form is empty reaches no engine and is refused as the
    // engine's refusal. Interface thread.
    HRESULT SetProductVersion(const char16_t* text);
    HRESULT SetProductFlag(uint32_t flag);
    HRESULT SetPartnerId(const char16_t* text);
    HRESULT SetListenPort(uint16_t first, uint16_t second);
    HRESULT EnableDht(bool value);
    HRESULT EnableUpnp(bool value);
    // Keeps a copy of proxy (null: type 0); the 256-character limit of its texts
    // answers the proxy record's codes with nothing kept. Interface thread.
    HRESULT SetHubProxy(IProxyInfo* proxy);
    // kEngineNotStarted unless engineStarted. Interface thread.
    HRESULT SetCurrentLanguage(const char16_t* text, bool engineStarted);
    // Any thread: on another one, posts the call (E_PENDING) or answers E_FAIL
    // when it cannot be posted; E_FAIL before PublishInterfaceCall.
    HRESULT SetSpeedLimitMode(uint32_t mode);
    HRESULT SetDownloadSpeedLimit(uint32_t limit);
    HRESULT SetUploadSpeedLimit(uint32_t limit);
    HRESULT SetFileSystemBufferSize(uint32_t size);
    HRESULT SetFileSystemFlushBufferSize(uint32_t size);
    HRESULT SetHalfOpenConnectionLimit(uint32_t limit);
    HRESULT SetConnectionLimit(uint32_t limit);
    HRESULT SetUserInfo(const char16_t* userName, const char16_t* userId, const char16_t* password);
    HRESULT OnLogin(int32_t state);
    // queue: kStartQueueShared or kStartQueueUser, else E_INVALIDARG. A smart-move
    // time-out of 0 is taken as none (0xFFFFFFFF).
    HRESULT SetStartedTaskLimit(uint32_t limit, uint32_t queue);
    HRESULT SetSmartMoveTimeout(uint32_t seconds, uint32_t queue);
    HRESULT EnableCommonP2sChannel(bool value);
    HRESULT EnableCommonP2pChannel(bool value);
    HRESULT SetJumpKey(const char16_t* text);
    HRESULT SetApplicationSpeedLimit(uint32_t kind, uint32_t download, uint32_t upload,
                                     bool critical, uint32_t durationMs, uint32_t* pCookie);
    HRESULT AddSpeedProtectProcess(const char16_t* name, uint32_t kind);
    HRESULT SetLanUserCount(uint32_t count);

    // Further setters, not recorded. Interface thread.
    HRESULT SetTemporarySpeedLimitMode(uint32_t mode, uint32_t seconds, uint32_t priority,
                                       uint32_t* pCookie);
    HRESULT CancelTemporarySpeedLimitMode(uint32_t cookie);
    HRESULT RemoveSpeedProtectProcess(const char16_t* name, uint32_t kind);
    HRESULT EnableProcessProtect(uint32_t kind, bool enable);
    HRESULT ForbidPipe(uint32_t kind, uint32_t subKind, bool forbid);
    HRESULT EnableDcdn(uint32_t value);
    HRESULT EnableQueryDcdnResource(uint32_t value);
    HRESULT DisableAccelerateForInvalidOrigin(bool disable);
    HRESULT SetEngineOptionMask(uint32_t bits, bool set);
    // The DCDN quota as the quota request kept it, for the replay. Interface thread.
    void KeepDcdnQuota(const std::u16string& text, uint64_t quota, uint32_t value);

    // Getters: E_INVALIDARG for a null out, and for a string out not null on
    // entry. Interface thread.
    HRESULT GetProductVersion(os::BSTR* pText);
    HRESULT GetPartnerId(os::BSTR* pText);
    HRESULT GetCurrentLanguage(os::BSTR* pText);
    HRESULT GetJumpKey(os::BSTR* pText);
    HRESULT GetProductFlag(uint32_t* pValue);
    HRESULT GetDownloadSpeedLimit(uint32_t* pValue);
    HRESULT GetUploadSpeedLimit(uint32_t* pValue);
    HRESULT GetFileSystemBufferSize(uint32_t* pValue);
    HRESULT GetFileSystemFlushBufferSize(uint32_t* pValue);
    HRESULT GetHalfOpenConnectionLimit(uint32_t* pValue);
    HRESULT GetConnectionLimit(uint32_t* pValue);
    HRESULT GetListenPort(uint16_t* pFirst, uint16_t* pSecond);
    HRESULT GetSpeedLimitMode(uint32_t* pMode);
    HRESULT GetUserInfo(os::BSTR* pUserName, os::BSTR* pUserId);
    HRESULT GetStartedTaskLimit(uint32_t* pValue, uint32_t queue);
    HRESULT GetSmartMoveTimeout(uint32_t* pValue, uint32_t queue);
    // S_OK when on, else S_FALSE.
    HRESULT IsDhtEnabled();
    HRESULT IsUpnpEnabled();
    HRESULT IsCommonP2sChannelEnabled();
    HRESULT IsCommonP2pChannelEnabled();
    HRESULT IsDcdnEnabled();
    HRESULT IsQueryDcdnResourceEnabled();
    HRESULT IsAccelerateForInvalidOriginDisabled();
    HRESULT IsPipeForbidden(uint32_t kind, uint32_t subKind);
    HRESULT GetCurrentApplicationSpeedLimit(uint32_t* pKind, uint32_t* pDownload, uint32_t* pUpload,
                                            bool* pCritical, uint32_t* pExpiry);
    HRESULT GetCriticalApplicationSpeedLimit(uint32_t* pKind, uint32_t* pDownload,
                                             uint32_t* pUpload);
    HRESULT QueryApplicationSpeedLimit(uint32_t cookie, uint32_t* pKind, uint32_t* pDownload,
                                       uint32_t* pUpload, bool* pCritical, uint32_t* pExpiry);
    HRESULT CancelApplicationSpeedLimit(uint32_t cookie);

    // Hands the hub proxy (type 0 when none is kept) to the engine in a record
    // wiped after the call: the engine's answer (0 taken), or the record's
    // conversion failure with no engine call. Interface thread.
    [[nodiscard]] HRESULT ApplyEngineConfig();
    // Fills *pRecord from the hub proxy (zeros and type 0 without one); the
    // caller wipes it. Interface thread.
    [[nodiscard]] HRESULT BuildHubProxyRecord(te_proxy_record* pRecord);
    // The recorded ids, in the order of first recording. Interface thread.
    const std::vector<uint32_t>& RecordedIds() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_recorded;
    }
    bool IsRecorded(uint32_t id) const;
    // A restarted engine gets every recorded setting again, in the order of
    // first recording, then (withEngine) the hub proxy and the client unless
    // the replay sent them, the forbidden pipes and, with a DCDN quota text,
    // the quota, the switches and the DCDN tasks. Engine answers are ignored.
    // Interface thread.
    void Replay(bool withEngine);

    // The kept hub proxy, null before SetHubProxy. Interface thread.
    CProxyInfo* GetHubProxyObject() {
        ZK_ASSERT_THREAD(m_thread);
        return m_hubProxy.Get();
    }
    const CUserIdentity& Identity() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_identity;
    }
    CDcdnTaskList& DcdnTasks() {
        ZK_ASSERT_THREAD(m_thread);
        return m_dcdnTasks;
    }

private:
    // Appends id once. Interface thread.
    void RecordChangedSetting(uint32_t id);
    void Fire(uint32_t id);
    // set_user_name and set_user_id by the login state, then the digest to the
    // current user's category once a login confirmed it. Interface thread.
    void ApplyUserIdentity();
    // One replay action of the setting table; true when it sent the hub proxy.
    bool ReplaySetting(uint32_t id);
    void SendProtectedProcesses();
    int32_t SendDownloadSpeedLimit(uint32_t limit);
    // Ids 11 to 14: an equal value is neither sent nor recorded; a refusal keeps nothing.
    template <auto Member>
    HRESULT SetSize(uint32_t id, uint32_t* kept, uint32_t value);

    ITorvane* const m_kernel;
    CTorvaneEventFirer* const m_events;
    CTaskMgr* const m_tasks;
    CSpeedLimitModeArbiter* const m_modes;
    CApplicationSpeedLimit* const m_applications;
    IKernelCategoryMgr* const m_categories;

    std::u16string m_productVersion GUARDED_BY(m_thread);
    std::u16string m_partnerId GUARDED_BY(m_thread);
    std::u16string m_currentLanguage GUARDED_BY(m_thread);
    std::u16string m_jumpKey GUARDED_BY(m_thread);
    uint32_t m_productFlag GUARDED_BY(m_thread) = 0;
    uint32_t m_downloadLimit GUARDED_BY(m_thread) = 0xFFFFFFFF;
    uint32_t m_uploadLimit GUARDED_BY(m_thread) = 0xFFFFFFFF;
    uint32_t m_bufferSize GUARDED_BY(m_thread) = 0;
    uint32_t m_flushBufferSize GUARDED_BY(m_thread) = 0;
    uint32_t m_halfOpenLimit GUARDED_BY(m_thread) = 0;
    uint32_t m_connectionLimit GUARDED_BY(m_thread) = 0;
    std::pair<uint16_t, uint16_t> m_listenPorts GUARDED_BY(m_thread){0, 0};
    // -1 never set, 0 off, 1 on.
    int32_t m_dht GUARDED_BY(m_thread) = -1;
    int32_t m_upnp GUARDED_BY(m_thread) = -1;
    uint32_t m_p2sChannel GUARDED_BY(m_thread) = 1;
    uint32_t m_p2pChannel GUARDED_BY(m_thread) = 1;
    os::ComPtr<CProxyInfo> m_hubProxy GUARDED_BY(m_thread);
    CUserIdentity m_identity GUARDED_BY(m_thread);
    uint32_t m_lanUserCount GUARDED_BY(m_thread) = 1;
    std::array<std::vector<std::u16string>, kProtectKindCount> m_protected GUARDED_BY(m_thread);
    std::map<uint32_t, uint32_t> m_protectSwitches GUARDED_BY(m_thread);
    std::vector<std::pair<uint32_t, uint32_t>> m_forbiddenPipes GUARDED_BY(m_thread);
    std::u16string m_dcdnQuotaText GUARDED_BY(m_thread);
    uint64_t m_dcdnQuota GUARDED_BY(m_thread) = 0;
    uint32_t m_dcdnQuotaValue GUARDED_BY(m_thread) = 0;
    uint32_t m_dcdn GUARDED_BY(m_thread) = 0;
    uint32_t m_queryDcdnResource GUARDED_BY(m_thread) = 0;
    CDcdnTaskList m_dcdnTasks GUARDED_BY(m_thread);
    // 1: acceleration on for invalid origins.
    uint32_t m_accelerate GUARDED_BY(m_thread) = 1;
    uint32_t m_engineOptionMask GUARDED_BY(m_thread) = 0;
    std::vector<uint32_t> m_recorded GUARDED_BY(m_thread);

    // Read by SetSpeedLimitMode on any thread.
    std::atomic<os::HWND> m_window{nullptr};
    std::atomic<uint32_t> m_interfaceCalledMessage{0};
    std::atomic<uint64_t> m_interfaceThreadId{0};
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
