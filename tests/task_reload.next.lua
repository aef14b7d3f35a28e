-- exit 0 --timeout 60 --storage @WORK@/storage
-- Second run on the storage task_reload.lua committed a task to: the start-up
-- list hands it to "ItemLoaded" (manager, cookie, TaskBasic) before
-- "Complete"; the manager finds it by id and enumerates it; loading its task
-- object reports the Task; a second start-up load answers S_FALSE.
local torvane = _G["Mabrin.Torvane.Torvane"]
local input = assert(io.open("first_run_id"))
local id = tonumber(input:read("*a"))
input:close()
local started
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) started = r end, 1) == 0)
assert(host.wait(30000, function() return started ~= nil end) and started == 0, "no start-up")
local _, taskMgr = torvane:GetTaskMgr()

local heard = {}
assert(taskMgr:LoadInitiallyAsync({
    ItemLoaded = function(source, cookie, basic)
        heard[#heard + 1] = {"ItemLoaded", tostring(source), cookie, select(2, basic:GetId())}
    end,
    Complete = function(source, result, cookie)
        heard[#heard + 1] = {"Complete", tostring(source), cookie, result}
    end,
}, 5) == 0)
assert(host.wait(10000, function() return #heard > 0 and heard[#heard][1] == "Complete" end),
       "no load completion")
assert(#heard == 2, "heard " .. #heard)
assert(heard[1][1] == "ItemLoaded" and heard[1][2] == "Mabrin.Torvane.TaskMgr.Class" and
       heard[1][3] == 5 and heard[1][4] == id, "first call: " .. table.concat(heard[1], " "))
assert(heard[2][2] == "Mabrin.Torvane.TaskMgr.Class" and heard[2][3] == 5 and heard[2][4] == 0,
       "completion: " .. table.concat(heard[2], " "))

local hr, basic = taskMgr:GetTaskFromId(id)
assert(hr == 0 and tostring(basic) == "Mabrin.Torvane.TaskBasic.Class", tostring(hr))
assert(select(2, basic:GetStatus()) == 1, "a committed task stands by")

-- The enumerator: one task, a short batch answers fewer-than-asked.
local enumHr, tasks = taskMgr:EnumTask(0)
assert(enumHr == 0 and tostring(tasks) == "Mabrin.Torvane.EnumTask.Class", tostring(enumHr))
local cloneHr, clone = tasks:Clone()
assert(cloneHr == 0 and tostring(clone) == "Mabrin.Torvane.EnumTask.Class")
local nextHr, list = tasks:Next(10)
assert(nextHr == -2080309247 and #list == 1 and select(2, list[1]:GetId()) == id, tostring(nextHr))
assert(select("#", tasks:Next(1)) == 2 and select(2, tasks:Next(1)) == nil)
assert(tasks:Next(0) == -2147024809)
tasks = nil
collectgarbage()
assert(clone:Next(1) == 0, "the clone keeps its own position")
assert(clone:Reset() == 0 and clone:Skip(1) == 0 and clone:Skip(1) == -2080309247)

-- Loading the task object: the Task, then the completion.
local load = {}
assert(taskMgr:LoadTaskAsync({basic}, true, {
    ItemLoaded = function(_, cookie, task) load[#load + 1] = {cookie, task} end,
    Complete = function(_, result, cookie) load[#load + 1] = {cookie, result} end,
}, 3) == 0)
assert(host.wait(10000, function() return #load == 2 end), "no task load")
assert(load[1][1] == 3 and tostring(load[1][2]) == "Mabrin.Torvane.Task.Class")
assert(select(2, load[1][2]:GetName()) == "reload.bin")
assert(load[2][1] == 3 and load[2][2] == 0, tostring(load[2][2]))

-- The start-up list loads once: S_FALSE, after Complete with S_OK.
local again
assert(taskMgr:LoadInitiallyAsync(function(_, result, cookie) again = {result, cookie} end, 6) == 1)
assert(again and again[1] == 0 and again[2] == 6)
host.log("task", string.format("%.0f", id), "found again")
