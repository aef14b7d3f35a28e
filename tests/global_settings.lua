-- exit 0 --timeout 60 --storage @WORK@/storage --engine-progress 1024,65536
-- Every entry of the global object answers, and its setters and getters
-- round-trip through the kernel: ports 65535 and 0 (65536 refused, the port
-- kept), texts, switches, limits, the proxies and the batch journal.
local torvane = _G["Mabrin.Torvane.Torvane"]
local E_INVALIDARG = -2147024809
local names = {
  "InitializeInitially", "InitializeAsync", "Uninitialize", "IsBusy", "GetInitializationInfo",
  "GetStoragePath", "GetTaskMgr", "StartDownloadProcess", "IsDhtEnabled", "IsUpnpEnabled",
  "IsNated", "IsCommonP2sChannelEnabled", "IsCommonP2pChannelEnabled",
  "StartBatchOperationJournal", "IsBatchOperationJournalStarted", "EndBatchOperationJournal",
  "IsDcdnEnabled", "IsQueryDcdnResourceEnabled", "SetProductFlag", "SetSpeedLimitMode",
  "SetDownloadSpeedLimit", "SetUploadSpeedLimit", "SetFileSystemBufferSize",
  "SetFileSystemFlushBufferSize", "SetHalfOpenConnectionLimit", "SetConnectionLimit",
  "ClearUploadDataBytes", "CancelTemporarySpeedLimitMode", "CancelApplicationSpeedLimit",
  "SetLanUserCount", "OnLogin", "EnableDht", "EnableUpnp", "EnableCommonP2sChannel",
  "EnableCommonP2pChannel", "DisableAccelerateForInvalidOrigin", "EnableDcdn",
  "EnableQueryDcdnResource", "SetProductVersion", "SetPartnerId", "SetCurrentLanguage",
  "SetJumpKey", "DeleteFileInfoFromCidStoreByPath", "GetProductFlag", "GetDhtStatus",
  "GetUpnpStatus", "GetSpeedLimitMode", "GetDownloadSpeedLimit", "GetUploadSpeedLimit",
  "GetFileSystemBufferSize", "GetFileSystemFlushBufferSize", "GetHalfOpenConnectionLimit",
  "GetConnectionLimit", "GetNetworkQuality", "GetDownloadBandwidth", "GetUploadBandwidth",
  "GetProtectedProcessCount", "GetProtectProcessRecordCount", "GetProductVersion",
  "GetPartnerId", "GetCurrentLanguage", "GetJumpKey", "GetUploadDataBytes",
  "GetDownloadDataBytes", "CreateProxyInfoSetting", "GetHubProxy", "CreateBatchCallbackTracker",
  "CreateStorageTransaction", "SetListenPort", "GetListenPort", "RequestDefaultListenPortAsync",
  "GetDefaultListenPort", "RequestCommonP2pChannelCreditAsync", "GetCommonP2pChannelCredit",
  "SetHubProxy", "ReadIeProxy", "CreateProxyVerifier", "GetUserInfo", "SetUserInfo", "GetPeerId",
  "GetGlobalDownloadSpeed", "GetGlobalUploadSpeed", "SetStartedTaskLimit", "GetStartedTaskLimit",
  "SetStartedTaskSmartMoveTimeout", "GetStartedTaskSmartMoveTimeout", "GetTaskTypeFromUrl",
  "GetTaskTypeFromImportingFile", "IsValdrunPrivateUrl", "ParseValdrunPrivateUrl",
  "MakeValdrunPrivateUrl", "CreateFileExistenceChecker", "SaveFileInfoToCidStore",
  "DeleteFileInfoFromCidStoreByCid", "DeleteFileInfoFromCidStoreByGcid",
  "RequestUploadDataBytesAsync", "RequestDownloadDataBytesAsync", "ForbidPipe",
  "IsPipeForbidden", "GetTotalDataFlowRate", "SetTemporarySpeedLimitMode", "GetEpProcessId",
  "CreateBatchFileAsyncOperator", "GetBandwidth", "GetTaskTotalDownloadFlowRateInfo",
  "GetTaskTotalUploadFlowRateInfo", "SetApplicationSpeedLimit",
  "GetCurrentApplicationSpeedLimit", "GetCriticalApplicationSpeedLimit",
  "QueryApplicationSpeedLimit", "AddSpeedProtectProcess", "RemoveSpeedProtectProcess",
  "AddDcdnTask", "DeleteDcdnTask", "GetSpeedLimitStatusInfo", "GetFlowRateForTime",
  "GetUrlFeature", "IsAccelerateForInvalidOriginDisabled", "EnableProcessProtect",
  "RequestProcessProtectStatusAsync", "GetProtectedProcessStatus",
  "RequestProcessProtectRecordAsync", "GetProtectProcessRecord", "SetDcdnQuotaAsync",
  "SetDcdnQuota", "Request3rdSpeedLimitStatusAsync", "Get3rdSpeedLimitStatus",
  "RequestLocalPeerInfoAsync", "GetLocalPeerInfo",
}
for _, event in ipairs({"Event", "CrashEvent", "DhtStatusEvent", "UpnpStatusEvent",
                        "GlobalDownloadSpeedEvent", "GlobalUploadSpeedEvent", "NatedEvent",
                        "NetworkQualityEvent", "DownloadBandwidthEvent", "UploadBandwidthEvent",
                        "FlowRateEvent", "BandwidthEvent", "SpeedLimitStatusInfoEvent"}) do
  names[#names + 1] = "Attach" .. event
  names[#names + 1] = "Detach" .. event
end
assert(#names == 155, #names)
for _, name in ipairs(names) do
  assert(type(torvane[name]) == "function", name .. " is missing")
end

local done
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, hr) done = hr end, 1) == 0)
assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")

-- Ports: both ends of the range round-trip; a port outside it is refused.
assert(torvane:SetListenPort(65535, 0) == 0)
local hr, first, second = torvane:GetListenPort()
assert(hr == 0 and first == 65535 and second == 0, first .. " " .. second)
assert(torvane:SetListenPort(65536, 1) == E_INVALIDARG)
assert(torvane:SetListenPort(1, -1) == E_INVALIDARG)
hr, first, second = torvane:GetListenPort()
assert(first == 65535 and second == 0, "a refused port changed the kept ones")

-- Texts, numbers and switches.
local function roundtrip(set, get, value, ...)
  local code = torvane[set](torvane, value, ...)
  assert(code >= 0, set .. " answered " .. code)
  local got = {torvane[get](torvane, ...)}
  local answer = got[1] == 0 and got[2] or got[1]
  assert(answer == value, get .. " gave " .. tostring(answer) .. ", not " .. tostring(value))
end
roundtrip("SetProductVersion", "GetProductVersion", "9.1.2")
roundtrip("SetPartnerId", "GetPartnerId", "partner-\228\184\173")
roundtrip("SetCurrentLanguage", "GetCurrentLanguage", "zh-CN")
roundtrip("SetJumpKey", "GetJumpKey", "jump")
roundtrip("SetProductFlag", "GetProductFlag", 5)
roundtrip("SetDownloadSpeedLimit", "GetDownloadSpeedLimit", 102400)
roundtrip("SetUploadSpeedLimit", "GetUploadSpeedLimit", 51200)
roundtrip("SetConnectionLimit", "GetConnectionLimit", 300)
roundtrip("SetHalfOpenConnectionLimit", "GetHalfOpenConnectionLimit", 20)
roundtrip("SetFileSystemBufferSize", "GetFileSystemBufferSize", 1048576)
roundtrip("SetFileSystemFlushBufferSize", "GetFileSystemFlushBufferSize", 524288)
for _, switch in ipairs({{"EnableDht", "IsDhtEnabled"}, {"EnableUpnp", "IsUpnpEnabled"},
                         {"EnableCommonP2sChannel", "IsCommonP2sChannelEnabled"},
                         {"EnableCommonP2pChannel", "IsCommonP2pChannelEnabled"}}) do
  assert(torvane[switch[1]](torvane, false) == 0 and torvane[switch[2]](torvane) == 1, switch[1])
  assert(torvane[switch[1]](torvane, true) == 0 and torvane[switch[2]](torvane) == 0, switch[1])
end
assert(torvane:EnableDcdn(false) == 0 and torvane:IsDcdnEnabled() == 1)
assert(torvane:EnableDcdn() == 0 and torvane:IsDcdnEnabled() == 0, "EnableDcdn() enables")
assert(torvane:DisableAccelerateForInvalidOrigin(true) == 0)
assert(torvane:IsAccelerateForInvalidOriginDisabled() == true)
assert(torvane:DisableAccelerateForInvalidOrigin(false) == 0)
assert(torvane:IsAccelerateForInvalidOriginDisabled() == false)
-- The started-task limits by queue: queue 0 when none is named.
assert(torvane:SetStartedTaskLimit(4) == 0 and torvane:SetStartedTaskLimit(2, 1) == 0)
assert(select(2, torvane:GetStartedTaskLimit()) == 4)
assert(select(2, torvane:GetStartedTaskLimit(0)) == 4)
assert(select(2, torvane:GetStartedTaskLimit(1)) == 2)
assert(torvane:GetDownloadSpeedLimit() == 0)

-- The hub proxy: a setting object goes in, a proxy with its values comes out.
local _, setting = torvane:CreateProxyInfoSetting()
assert(setting:SetProxyType(2) == 0 and setting:SetServer("127.0.0.1") == 0)
assert(setting:SetPort(65535) == 0 and setting:SetPort(65536) == E_INVALIDARG)
assert(setting:SetUser("me") == 0 and setting:SetPassword("secret") == 0)
assert(torvane:SetHubProxy(setting) == 0)
local _, hub = torvane:GetHubProxy()
assert(select(2, hub:GetServer()) == "127.0.0.1" and select(2, hub:GetPort()) == 65535)
assert(select(2, hub:GetProxyType()) == 2 and select(2, hub:GetPassword()) == "secret")
assert(torvane:SetHubProxy(setting:GetBasedObject()) == 0)
-- The batch operation journal opens and closes.
assert(torvane:IsBatchOperationJournalStarted() == 1)
assert(torvane:StartBatchOperationJournal() == 0 and torvane:IsBatchOperationJournalStarted() == 0)
assert(torvane:EndBatchOperationJournal() >= 0 and torvane:IsBatchOperationJournalStarted() == 1)
host.log("settings round-trip")
