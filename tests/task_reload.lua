-- exit 0 --timeout 60 --storage @WORK@/storage
-- First run on a fresh storage: the start-up list is empty and completes with
-- (TaskMgr, 0, cookie); a committed P2SP task's id is left for the second run
-- (task_reload.next.lua), which loads it from the same storage.
local torvane = _G["Mabrin.Torvane.Torvane"]
local started
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) started = r end, 1) == 0)
assert(host.wait(30000, function() return started ~= nil end) and started == 0, "no start-up")
local _, taskMgr = torvane:GetTaskMgr()

local loaded, completed = 0, nil
assert(taskMgr:LoadInitiallyAsync({
    ItemLoaded = function() loaded = loaded + 1 end,
    Complete = function(source, result, cookie)
        completed = {tostring(source), result, cookie}
    end,
}, 21) == 0)
assert(host.wait(10000, function() return completed ~= nil end), "no load completion")
assert(completed[1] == "Mabrin.Torvane.TaskMgr.Class" and completed[2] == 0 and completed[3] == 21,
       table.concat({tostring(completed[1]), tostring(completed[2]), tostring(completed[3])}, " "))
assert(loaded == 0, "an empty storage loaded " .. loaded)

local hr, task = taskMgr:CreateP2spTask("http://files.example.com/reload.bin", "", host.tempdir(),
                                        "reload.bin", "kept")
assert(hr == 0, tostring(hr))
assert(task:Commit() == 0)
local _, basic = task:GetBasic()
local _, id = basic:GetId()
assert(host.wait(10000, function() return torvane:IsBusy() == 1 end), "the commit never ended")
local out = assert(io.open("first_run_id", "w"))
out:write(string.format("%.0f", id))
out:close()
host.log("committed", string.format("%.0f", id))
