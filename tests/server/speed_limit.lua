-- Downloads the URL (argument 1) into the folder of argument 2 under a global
-- download limit of argument 3 bytes per second, set through the global
-- object before the task starts. Logs "limit L rate R bytes/s over S s": the
-- rate between the first and the last progress the kernel reported short of
-- the whole file (both read at a refresh, so the refresh period cancels out;
-- the last bytes arrive inside a period), then "Succeeded".
local SUCCEEDED, FAILED = 8, 9
local url, folder, limit = host.args[1], host.args[2], tonumber(host.args[3])
local torvane = _G["Mabrin.Torvane.Torvane"]
local done
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) done = r end, 1) == 0)
assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")
assert(torvane:SetDownloadSpeedLimit(limit) == 0, "the limit was refused")
local limitHr, kept = torvane:GetDownloadSpeedLimit()
assert(limitHr == 0 and kept == limit, tostring(kept))

local _, taskMgr = torvane:GetTaskMgr()
local hr, task = taskMgr:CreateP2spTask(url, "", folder, "limited.bin", "")
assert(hr == 0 and task:Commit() == 0, tostring(hr))
local _, basic = task:GetBasic()
local _, detail = task:GetStatusDetail()
local started
assert(basic:StartAsync(function(_, r) started = r end, 2) == 0)
assert(host.wait(10000, function() return started ~= nil end) and started == 0, "no start")

local function status() return select(2, basic:GetStatus()) end
local first, last
assert(host.wait(600000, function()
    local now = status()
    if now == SUCCEEDED or now == FAILED then return true end
    local received = select(2, detail:GetTotalReceiveValidSize())
    local size = select(2, detail:GetResourceSize())
    if received > 0 and received < size and (not last or received ~= last.bytes) then
        last = {bytes = received, at = host.clock()}
        first = first or last
    end
    return false
end), "the download did not end")
assert(status() == SUCCEEDED, "status " .. tostring(status()))
assert(first and last ~= first, "too few progress reports to time")
local seconds = last.at - first.at
host.log(string.format("limit %d rate %.0f bytes/s over %.3f s", limit,
                       (last.bytes - first.bytes) / seconds, seconds))
host.log("Succeeded")
