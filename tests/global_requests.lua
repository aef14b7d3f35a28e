-- exit 0 --timeout 60 --storage @WORK@/storage --engine-progress 1024,65536
-- The nine requests of the global object (SetDcdnQuota as SetDcdnQuotaAsync)
-- each complete once with the global object, the request's code and the
-- cookie; run without a handler, each is made with cookie 0 and completes
-- unheard.
local torvane = _G["Mabrin.Torvane.Torvane"]
local done
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, hr) done = hr end, 1) == 0)
assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")

local requests = {
  {"RequestDefaultListenPortAsync"},
  {"RequestCommonP2pChannelCreditAsync"},
  {"RequestUploadDataBytesAsync", 1},
  {"RequestDownloadDataBytesAsync", 1},
  {"SetDcdnQuotaAsync", "quota", 1024, 1},
  {"SetDcdnQuota", "quota", 2048, 1},
  {"RequestProcessProtectStatusAsync"},
  {"RequestProcessProtectRecordAsync"},
  {"Request3rdSpeedLimitStatusAsync"},
  {"RequestLocalPeerInfoAsync"},
}
local heard = {}
for i, request in ipairs(requests) do
  local name = request[1]
  local args = {unpack(request, 2)}
  args[#args + 1] = function(source, result, cookie)
    heard[#heard + 1] = {name, tostring(source), result, cookie}
  end
  args[#args + 1] = 100 + i
  local hr = torvane[name](torvane, unpack(args, 1, #request + 1))
  assert(hr and hr >= 0, name .. " answered " .. tostring(hr))
end
assert(host.wait(40000, function() return #heard >= #requests end),
       #heard .. " of " .. #requests .. " requests completed")
host.wait(300)
assert(#heard == #requests, #heard .. " completions")
local byCookie = {}
for _, h in ipairs(heard) do
  assert(h[2] == "Mabrin.Torvane.Torvane.Class", h[1] .. " pushed " .. h[2])
  assert(not byCookie[h[4]], h[1] .. " completed twice")
  byCookie[h[4]] = h
end
for i, request in ipairs(requests) do
  assert(byCookie[100 + i] and byCookie[100 + i][1] == request[1], request[1] .. " unheard")
  host.log(request[1], byCookie[100 + i][3])
end
-- Without a handler: made with no callback and cookie 0.
for _, request in ipairs(requests) do
  local hr = torvane[request[1]](torvane, unpack(request, 2))
  assert(hr and hr >= 0, request[1] .. " without a handler answered " .. tostring(hr))
end
host.wait(2000)
assert(#heard == #requests, "a request without a handler was heard")
-- What the requests stored, read back in their shapes.
assert(select("#", torvane:GetDefaultListenPort()) == 3, "GetDefaultListenPort")
assert(select("#", torvane:GetCommonP2pChannelCredit()) == 4, "GetCommonP2pChannelCredit")
local peer = {torvane:GetLocalPeerInfo()}
assert(#peer == 8 and peer[1] == 0 and #peer[2] == 16, "GetLocalPeerInfo gave " .. #peer)
assert(select("#", torvane:Get3rdSpeedLimitStatus()) == 4)
-- The DCDN list takes ids of 40 digits and refuses shorter ones.
local cid = string.rep("0123456789", 4)
local E_INVALIDARG = -2147024809
assert(torvane:AddDcdnTask(cid, cid, 2^33, true, {"127.0.0.1", "", 5}, "b") == 0)
assert(torvane:AddDcdnTask(cid:sub(2), cid, 1, true) == E_INVALIDARG)
assert(torvane:DeleteDcdnTask(cid) == 0)
assert(torvane:DeleteDcdnTask(cid:sub(1, 39) .. "x") == E_INVALIDARG)
host.log("requests completed")
