-- The second run on the storage of a host killed mid-download
-- (resume_killed.lua): the start-up list loads the one task from TaskDb.dat,
-- which is started again unless the kernel started it (logging "start
-- answered" and the start's result), and completes; logs "Succeeded" and the
-- file's path.
local SUCCEEDED, FAILED = 8, 9
local torvane = _G["Mabrin.Torvane.Torvane"]
local done
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) done = r end, 1) == 0)
assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")
local _, taskMgr = torvane:GetTaskMgr()
local loaded, completed = {}, nil
assert(taskMgr:LoadInitiallyAsync({
    ItemLoaded = function(_, _, basic) loaded[#loaded + 1] = basic end,
    Complete = function(_, result) completed = result end,
}, 1) == 0)
assert(host.wait(10000, function() return completed ~= nil end) and completed == 0, "no load")
assert(#loaded == 1, "loaded " .. #loaded .. " tasks")
local basic = loaded[1]
local function status() return select(2, basic:GetStatus()) end
host.log("reloaded with status", status())
-- 0x84000032: the data file was gone, the download starts over.
local CREATED_ANEW = -2080374734
if status() ~= 5 and status() ~= SUCCEEDED then
    local started
    assert(basic:StartAsync(function(_, r) started = r end, 2) == 0)
    assert(host.wait(10000, function() return started ~= nil end), "no start")
    assert(started == 0 or started == CREATED_ANEW, "start " .. tostring(started))
    host.log("start answered", started)
end
assert(host.wait(50000, function() return status() == SUCCEEDED or status() == FAILED end),
       "the download did not end")
assert(status() == SUCCEEDED, "status " .. tostring(status()))
-- The start loaded the task object.
local taskHr, task = basic:GetTask()
assert(taskHr == 0, tostring(taskHr))
host.log("Succeeded")
host.log(select(2, task:GetSavePath()) .. select(2, task:GetName()))
