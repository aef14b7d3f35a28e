-- Downloads a torrent as a BitTorrent task: starts the kernel in the storage
-- folder, parses the torrent file (argument 1), makes a task of all its files
-- saving into the folder of argument 2 (else the storage folder), commits and
-- starts it, prints its progress and status until it is complete, and last the
-- path of each file. Seeding ends once the torrent is complete, so the script
-- ends then.
local SUCCEEDED, FAILED = 8, 9
local seed = assert(host.args[1], "usage: torrent.lua TORRENT [FOLDER]")
local folder = host.args[2] or host.storage
if folder:sub(-1) ~= "/" then folder = folder .. "/" end

local torvane = _G["Mabrin.Torvane.Torvane"]
local function check(hr, what)
    if hr ~= 0 then error(what .. " failed: " .. tostring(hr), 2) end
end
local forever = 24 * 3600 * 1000  -- the host's --timeout bounds every wait

check(torvane:InitializeInitially(host.storage), "InitializeInitially")
local started
check(torvane:InitializeAsync(0, function(_, result) started = result end, 1), "InitializeAsync")
assert(host.wait(30000, function() return started ~= nil end), "the kernel did not start")
check(started, "kernel start-up")

local hr, bt = torvane:GetBtDownloadHelper()
check(hr, "GetBtDownloadHelper")
check(bt:SetConfigurationFilePath(host.storage), "SetConfigurationFilePath")
-- A seeding period of 0: once complete, the task seeds until the kernel's next
-- pass and then ends Succeeded.
check(bt:SetScheduledSeedingPeriod(0), "SetScheduledSeedingPeriod")

local parser
hr, parser = bt:CreateSeedFileParser(seed)
check(hr, "CreateSeedFileParser")
local parsed
check(parser:ParseAsync(function(_, code) parsed = code end, 1), "ParseAsync")
assert(host.wait(30000, function() return parsed ~= nil end), "the torrent was not parsed")
check(parsed, "parsing " .. seed)
local info
hr, info = parser:GetResult()
check(hr, "GetResult")
local _, title = info:GetTitle()
local _, fileList = info:GetFileList()
local _, fileCount = fileList:GetCount()
local indexes, trackers = {}, {}
for i = 1, fileCount do indexes[i] = i - 1 end
for i = 1, select(2, info:GetTrackerCount()) do trackers[i] = select(2, info:GetTrackerUrl(i - 1)) end
host.log(string.format("%s: %d files", title, fileCount))

local _, taskMgr = torvane:GetTaskMgr()
local task
hr, task = taskMgr:CreateBtTask(seed, info, folder, title, indexes, trackers)
check(hr, "CreateBtTask")
check(task:Commit(), "Commit")
local _, basic = task:GetBasic()
local startResult
check(basic:StartAsync(function(_, result) startResult = result end, 2), "StartAsync")
assert(host.wait(10000, function() return startResult ~= nil end), "the start did not complete")
-- A download that completes before its start is confirmed answers "already
-- complete" (0x84000034): it started all the same.
local ALREADY_COMPLETE = -2080374732
if startResult ~= ALREADY_COMPLETE then check(startResult, "start") end

local names = {[1] = "StandBy", [2] = "PreDownloading", [3] = "StartWaiting",
               [4] = "StartPending", [5] = "Started", [6] = "StopPending",
               [7] = "Stopped", [8] = "Succeeded", [9] = "Failed", [10] = "Seeding"}
local function status()
    local _, value = basic:GetStatus()
    return value
end
local _, detail = task:GetStatusDetail()
local btDetail = detail:GetDerivedObject()
local lastPercent, lastStatus
local function report()
    local _, received = detail:GetTotalReceiveValidSize()
    local _, size = detail:GetResourceSize()
    local percent = size > 0 and math.floor(received * 100 / size) or 0
    local now = status()
    if percent ~= lastPercent or now ~= lastStatus then
        local _, peers = btDetail:GetConnectedBtPeerCount()
        host.log(string.format("%3d%%  %d of %d bytes  %d peers  %s", percent, received, size,
                               peers or 0, names[now] or "Unknown"))
        lastPercent, lastStatus = percent, now
    end
    return now == SUCCEEDED or now == FAILED
end
assert(host.wait(forever, report), "the download did not end")
report()
host.log(names[status()])
if status() ~= SUCCEEDED then host.quit(1) end

-- Each file lies in the task's folder (the save folder and the task's name), in
-- the folders of its path inside the torrent.
local _, savePath = task:GetSavePath()
local _, taskName = task:GetName()
local _, extra = task:GetExtra()
local btExtra = extra:GetDerivedObject()
for i = 0, select(2, btExtra:GetFileCount()) - 1 do
    local _, file = btExtra:GetFile(i)
    local _, inner = file:GetFilePath()
    local _, name = file:GetFileName()
    local path = savePath .. taskName .. "/" .. (inner ~= "" and inner .. "/" or "") .. name
    local handle = assert(io.open(path, "rb"), "no file at " .. path)
    handle:close()
    host.log(path)
end
