-- exit 0 --timeout 60 --storage @WORK@/storage --engine-progress 1024,1048576
-- The task manager, task, task basic and status detail classes on the real
-- kernel: creation, look-up by id, the start and stop completions with the
-- task basic, result shapes, and the answers to values of the wrong kind.
local torvane = _G["Mabrin.Torvane.Torvane"]
local done
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) done = r end, 1) == 0)
assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")

local hr, taskMgr = torvane:GetTaskMgr()
assert(hr == 0 and tostring(taskMgr) == "Mabrin.Torvane.TaskMgr.Class", tostring(taskMgr))
local folder = host.tempdir()

-- Creation: the P2SP class, answering the Task methods through its parent.
local task
hr, task = taskMgr:CreateP2spTask("http://files.example.com/a/movie.mkv", "", folder, "movie.mkv",
                                  "a film", 65001)
assert(hr == 0 and tostring(task) == "Mabrin.Torvane.Task.P2spTask.Class", tostring(hr))
local r1, name = task:GetName()
assert(r1 == 0 and name == "movie.mkv", tostring(name))
local r2, path = task:GetSavePath()
assert(r2 == 0 and path == folder, tostring(path))
local r3, description = task:GetDescription()
assert(r3 == 0 and description == "a film")
assert(task:IsCommited() == 1 and task:Commit() == 0 and task:IsCommited() == 0)
assert(tostring(task:GetDerivedObject()) == "Mabrin.Torvane.Task.P2spTask.Class")
-- The P2SP task's own methods: its URL with the code page it was made with.
local urlHr, url, codePage = task:GetUrl()
assert(urlHr == 0 and url == "http://files.example.com/a/movie.mkv" and codePage == 65001,
       tostring(url))
assert(select("#", task:GetReferenceUrl()) == 1)
assert(task:IsPreDownload() == 1)
assert(tostring(task:GetBasedObject()) == "Mabrin.Torvane.Task.Class")
local ownerHr = task:SetOwnerProductId(12, false)
assert(ownerHr == 0 and select(2, task:GetOwnerProductId()) == 12 and task:IsOwnerBackground() == 1)
local extraHr, extra = task:GetExtra()
assert(extraHr == 0 and tostring(extra) == "Mabrin.Torvane.TaskExtra.Class", tostring(extraHr))
assert(tostring(extra:GetDerivedObject()) == "Mabrin.Torvane.P2spTaskExtra.Class")

-- A bad creation is refused with the kernel's code and no task.
assert(select("#", taskMgr:CreateP2spTask("", "", folder, "x", "")) == 1)
assert(taskMgr:CreateP2spTask("", "", folder, "x", "") < 0)

local _, basic = task:GetBasic()
assert(tostring(basic) == "Mabrin.Torvane.TaskBasic.Class")
local idHr, id = basic:GetId()
local typeHr, kind = basic:GetType()
assert(idHr == 0 and id > 0 and typeHr == 0 and kind == 1)
local statusHr, status = basic:GetStatus()
assert(statusHr == 0 and status == 1, "a new task stands by: " .. tostring(status))

-- Look-up by id: the task's basic; an unknown id fails with no object.
local foundHr, found = taskMgr:GetTaskFromId(id)
assert(foundHr == 0 and tostring(found) == "Mabrin.Torvane.TaskBasic.Class")
assert(select(2, found:GetId()) == id)
local missing = {taskMgr:GetTaskFromId(id + 1000)}
assert(#missing == 1 and missing[1] < 0)
local gotTaskHr, again = found:GetTask()
assert(gotTaskHr == 0 and tostring(again) == "Mabrin.Torvane.Task.Class")

-- Start: the handler hears (task basic, 0, cookie).
local heard
assert(basic:StartAsync(function(source, result, cookie)
    heard = {tostring(source), result, cookie}
end, 7) == 0)
assert(host.wait(10000, function() return heard ~= nil end), "no start completion")
assert(heard[1] == "Mabrin.Torvane.TaskBasic.Class" and heard[2] == 0 and heard[3] == 7,
       table.concat({tostring(heard[1]), tostring(heard[2]), tostring(heard[3])}, " "))
assert(host.wait(10000, function() return select(2, basic:GetStatus()) == 5 end), "not started")

local _, detail = task:GetStatusDetail()
assert(tostring(detail) == "Mabrin.Torvane.TaskStatusDetail.Class")
assert(host.wait(10000, function() return select(2, detail:GetTotalReceiveValidSize()) > 0 end))
local sizeHr, size = detail:GetResourceSize()
assert(sizeHr == 0 and size == 1048576, tostring(size))
assert(select(2, detail:GetTask()) ~= nil)
-- Its P2SP figures come through the family class.
local p2spDetail = detail:GetDerivedObject()
assert(tostring(p2spDetail) == "Mabrin.Torvane.P2spTaskStatusDetail.Class")
local cid = p2spDetail:IsCidReceived()
assert(cid == 0 or cid == 1, tostring(cid))
assert(select("#", p2spDetail:GetTotalResourceCount()) == 2)

-- Stop, with a handler table: (task basic, 0, cookie), then Stopped.
-- A stop the task ends at once answers S_FALSE; the handler hears it either way.
local stopped
local stopHr = basic:StopAsync({Complete = function(source, result, cookie)
    stopped = {tostring(source), result, cookie}
end}, 9)
assert(stopHr == 0 or stopHr == 1, tostring(stopHr))
assert(host.wait(10000, function() return stopped ~= nil end), "no stop completion")
assert(stopped[1] == "Mabrin.Torvane.TaskBasic.Class" and stopped[2] == 0 and stopped[3] == 9,
       table.concat({tostring(stopped[1]), tostring(stopped[2]), tostring(stopped[3])}, " "))
assert(host.wait(10000, function() return select(2, basic:GetStatus()) == 7 end), "not stopped")

-- Values of the wrong kind: a Task method answers nothing for a non-task, a
-- TaskBasic method raises the argument error, an async method with a handler
-- that is no function or table answers nothing and starts nothing.
assert(select("#", task.GetName(5)) == 0)
assert(select("#", task.GetName(basic)) == 0)
assert(select("#", detail.GetResourceSize(task)) == 0)
assert(not pcall(basic.GetStatus, 5))
assert(not pcall(basic.GetStatus, task))
assert(not pcall(taskMgr.GetTaskFromId, taskMgr, 0 / 0))
assert(not pcall(taskMgr.CreateP2spTask, taskMgr, "http://a/\255", "", folder, "x", ""))
assert(select("#", basic:StartAsync(42, 1)) == 0)
assert(select(2, basic:GetStatus()) == 7)
-- Without a handler the start runs with no callback and no cookie read.
assert(basic:StartAsync(nil, "not read") == 0)
assert(host.wait(10000, function() return select(2, basic:GetStatus()) == 5 end), "no restart")
task, basic, found, again, detail, extra, p2spDetail = nil, nil, nil, nil, nil, nil, nil
collectgarbage()
host.log("task classes checked")
