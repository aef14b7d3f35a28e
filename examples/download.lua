-- exit 0 --timeout 60 --storage @WORK@/storage --engine-progress 16384,65536
-- Downloads one file over P2SP: starts the kernel in the storage folder, makes
-- a task for the URL (argument 1, else an example URL) saving into the folder
-- of argument 2 (else the storage folder), commits and starts it, prints its
-- progress and status until it ends, and last the downloaded file's path.
local SUCCEEDED, FAILED = 8, 9
local url = host.args[1] or "http://downloads.example.com/files/example.bin"
local folder = host.args[2] or host.storage
if folder:sub(-1) ~= "/" then folder = folder .. "/" end
local name = url:match("([^/?#]+)[?#]?[^/]*$") or "download.bin"

local torvane = _G["Mabrin.Torvane.Torvane"]
local function check(hr, what)
    if hr ~= 0 then error(what .. " failed: " .. tostring(hr), 2) end
end

check(torvane:InitializeInitially(host.storage), "InitializeInitially")
local started
check(torvane:InitializeAsync(0, function(_, result) started = result end, 1), "InitializeAsync")
assert(host.wait(30000, function() return started ~= nil end), "the kernel did not start")
check(started, "kernel start-up")

local hr, taskMgr = torvane:GetTaskMgr()
check(hr, "GetTaskMgr")
local task
hr, task = taskMgr:CreateP2spTask(url, "", folder, name, "")
check(hr, "CreateP2spTask")
check(task:Commit(), "Commit")
local basic
hr, basic = task:GetBasic()
check(hr, "GetBasic")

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
local lastPercent
local function report()
    local _, received = detail:GetTotalReceiveValidSize()
    local _, size = detail:GetResourceSize()
    local percent = size > 0 and math.floor(received * 100 / size) or 0
    if percent ~= lastPercent then
        host.log(string.format("%3d%%  %d of %d bytes  %s", percent, received, size,
                               names[status()] or "Unknown"))
        lastPercent = percent
    end
    local now = status()
    return now == SUCCEEDED or now == FAILED
end
assert(host.wait(50000, report), "the download did not end")
report()
host.log(names[status()])
if status() ~= SUCCEEDED then host.quit(1) end

local _, savePath = task:GetSavePath()
local _, fileName = task:GetName()
local path = savePath .. fileName
local file = assert(io.open(path, "rb"), "no file at " .. path)
file:close()
host.log(path)
