-- exit 0 --timeout 60 --storage @WORK@/storage --engine-progress 1024,1048576
-- The extra of a downloading P2SP task on the real kernel: the base and the
-- family object wrap one extra, every method answers, user data round-trips
-- under one GUID, proxies, the channel information's blocks, socket handles
-- that are not the binding's, and the acceleration request's one callback.
local torvane = _G["Mabrin.Torvane.Torvane"]
local done
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) done = r end, 1) == 0)
assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")
local _, taskMgr = torvane:GetTaskMgr()
local hr, task = taskMgr:CreateP2spTask("http://files.example.com/a/extra.bin", "",
                                        host.tempdir(), "extra.bin", "")
assert(hr == 0 and task:Commit() == 0)
local _, basic = task:GetBasic()
local started
assert(basic:StartAsync(function(_, r) started = r end, 1) == 0)
assert(host.wait(10000, function() return started ~= nil end) and started == 0, "no start")
local _, detail = task:GetStatusDetail()
assert(host.wait(10000, function() return select(2, detail:GetTotalReceiveValidSize()) > 0 end),
       "not downloading")

local extraHr, extra = task:GetExtra()
assert(extraHr == 0 and tostring(extra) == "Mabrin.Torvane.TaskExtra.Class")
local p2sp = extra:GetDerivedObject()
assert(tostring(p2sp) == "Mabrin.Torvane.P2spTaskExtra.Class", tostring(p2sp))
-- One extra behind both: what one sets, the other reads.
assert(p2sp:SetOpenOnComplete(true) == 0 and extra:IsOpenOnComplete() == 0)
assert(extra:SetOpenOnComplete(false) == 0 and p2sp:IsOpenOnComplete() == 1)

-- User data: a number and a string under one GUID, nil clears, malformed
-- GUIDs are refused and leave the value alone.
local guid = "{94F29F62-5BDC-41FD-B8BF-41B2269CD696}"
assert(extra:SetUserData(guid, "count", 12345) == 0)
assert(extra:SetUserData(guid:lower(), "name", "caf\195\169") == 0)
local r1, count = p2sp:GetUserData(guid, "count")
assert(r1 == 0 and count == 12345, tostring(r1) .. " " .. tostring(count))
local r2, name = extra:GetUserData(guid, "name")
assert(r2 == 0 and name == "caf\195\169", tostring(name))
for _, bad in ipairs({guid:sub(1, 37), guid .. "0", guid:sub(2, 37), "{94F29F6-25BDC-41FD-B8BF-41B2269CD696}",
                      "{94F29F62-5BDC-41FD-B8BF-41B2269CD69G}"}) do
    assert(extra:SetUserData(bad, "count", 1) < 0, bad)
    local code, value = extra:GetUserData(bad, "count")
    assert(code < 0 and value == nil, bad)
end
assert(select(2, extra:GetUserData(guid, "count")) == 12345)
assert(extra:SetUserData(guid, "count", nil) == 0)
local r3, cleared = extra:GetUserData(guid, "count")
assert(r3 < 0 and cleared == nil, tostring(r3))

-- Proxies: a ProxyInfoSetting passes, another class is refused.
local _, proxy = torvane:CreateProxyInfoSetting()
assert(proxy:SetProxyType(2) == 0 and proxy:SetServer("127.0.0.1") == 0 and proxy:SetPort(3128) == 0)
assert(extra:SetProxy(1, proxy) == 0)
local proxyHr, got = extra:GetProxy(1)
assert(proxyHr == 0 and tostring(got) == "Mabrin.Torvane.ProxyInfo.Class")
assert(select(2, got:GetServer()) == "127.0.0.1" and select(2, got:GetPort()) == 3128)
assert(extra:SetProxy(2, basic) < 0 and extra:SetProxy(2, extra) < 0)
assert(select("#", extra:GetProxy(2)) == 1)
assert(extra:SetProxy(1, nil) == 0)

-- The channel information: the engine's blocks (the engine's progress mode
-- lists none) each as four values, zeros and 0x84010003 past the end; the
-- sizes the engine counted.
assert(extra:TrackChannelInfo(true) >= 0)
local channelHr, channel = extra:GetChannelInfo()
assert(channelHr == 0 and tostring(channel) == "Mabrin.Torvane.TaskChannelInfo.Class")
local countHr, blocks = channel:GetBlockCount()
assert(countHr == 0 and blocks >= 0)
for index = 0, blocks - 1 do
    local item = {channel:GetBlockItem(index)}
    assert(#item == 4 and item[1] == 0 and item[3] >= item[2], tostring(item[1]))
end
local past = {channel:GetBlockItem(blocks)}
assert(#past == 4 and past[1] == -2080309245 and past[2] == 0 and past[3] == 0 and past[4] == 0,
       tostring(past[1]))
local sizeHr, size = channel:GetOriginChannelDownloadSize()
assert(sizeHr == 0 and size >= 0)
local speedHr, speed = channel:GetOriginChannelDownloadSpeed()
assert(speedHr == 0 and speed >= 0)
local taskHr, owner = channel:GetTask()
assert(taskHr == 0 and tostring(owner) == "Mabrin.Torvane.Task.Class")

-- Socket information: none held, and nothing the script made passes as a handle.
assert(select("#", extra:GetSocketConnectInfo()) == 1 and extra:GetSocketConnectInfo() == 1)
for _, forged in ipairs({12345, "handle", {}, io.stdout, extra}) do
    assert(extra:SetSocketConnectInfo(forged, nil, 0) < 0)
    assert(extra:ReleaseSocketConnectInfo(forged, nil) < 0)
end

-- The acceleration answer reaches its handler once, before the call returns.
local heard = {}
assert(extra:RequestAccelerationSupportedAsync(function(source, result, cookie)
    heard[#heard + 1] = {tostring(source), result, cookie}
end, 6) == 0)
assert(#heard == 1 and heard[1][1] == "Mabrin.Torvane.TaskExtra.Class" and heard[1][2] == 0 and
       heard[1][3] == 6)
host.wait(200, function() return false end)
assert(#heard == 1)

-- Every method answers on the real extra (none raises with fitting arguments).
local calls = {
    {"GetTask"}, {"GetSpecialType"}, {"SetSpecialType", 0}, {"IsPlayDispatchSupported"},
    {"RequestPlayDispatchSupportedAsync"}, {"SetPlayDispatch", false}, {"IsPlayDispatch"},
    {"RequestFailureErrorCodeAsync"}, {"GetFailureErrorCode"}, {"SetTemporary", false},
    {"IsTemporary"}, {"GetDuplicatedSourceTask"}, {"GetPreviousStatus"}, {"Accelerate", ""},
    {"IsAccelerationSupported"}, {"SetVipResourceEnableNecessary", false},
    {"IsVipResourceEnableNecessary"}, {"SetConsumedVipSize", 0}, {"GetConsumedVipSize"},
    {"SetForbidden", false}, {"IsForbidden"}, {"IsChannelInfoTracked"},
    {"SetCreationRequestType", 0}, {"GetCreationRequestType"}, {"SetAdditionalFlag", 0},
    {"IsAdditionalFlagOn", 0}, {"GetDownloadFileList"}, {"SetOwnerProductId", 3, false},
    {"GetOwnerProductId"}, {"IsOwnerBackground"}, {"GetCdnSaveModeInfo"},
    {"ForbidResourceSearchSource", 1, false}, {"GetLastStatusChangeTime"},
    {"IsPropertyVerify", 0, 0}, {"ReleaseSocketConnectInfo", nil, nil},
    {"SetSocketConnectInfo", nil, nil, 0},
}
for _, call in ipairs(calls) do
    local method = extra[call[1]]
    assert(method, call[1])
    local results = {pcall(method, extra, unpack(call, 2, 4))}
    assert(results[1] and type(results[2]) == "number", call[1] .. ": " .. tostring(results[2]))
end
local _, files = extra:GetDownloadFileList()
assert(type(files) == "table" and #files >= 1, "no file list")

-- Stop, drop the values and collect: the kernel keeps what it needs.
local stopped
basic:StopAsync(function(_, r) stopped = r end, 2)
assert(host.wait(10000, function() return stopped ~= nil end))
extra, p2sp, channel, proxy, got, detail = nil, nil, nil, nil, nil, nil
collectgarbage()
host.log("task extra checked")
