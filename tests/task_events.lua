-- exit 0 --timeout 60 --engine-progress 16384,65536
-- The task manager's event lists through the TaskMgr object: a P2SP task's
-- creation and its status changes as it starts and ends (each with the status
-- it left), the task and status detail events, cookie rules, and silence after shut-down.
local torvane = _G["Mabrin.Torvane.Torvane"]
local done
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) done = r end, 1) == 0)
assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")
local _, taskMgr = torvane:GetTaskMgr()

-- Listeners by name and by index; each answers 0 and its own cookie.
local created, changes, preStarted, late = {}, {}, 0, 0
local hr, createdCookie = taskMgr:AttachTaskMgrEvent("TaskCreated", function(manager, basic)
    created[#created + 1] = {tostring(manager), tostring(basic)}
end)
assert(hr == 0 and createdCookie, tostring(hr))
local statusHr, statusCookie = taskMgr:AttachTaskBasicEvent(3, function(basic, previous)
    changes[#changes + 1] = {previous, select(2, basic:GetStatus())}
end)
assert(statusHr == 0 and statusCookie)
local taskHr, taskCookie = taskMgr:AttachTaskEvent("PreStarted", function(task)
    assert(tostring(task) == "Mabrin.Torvane.Task.Class", tostring(task))
    preStarted = preStarted + 1
end)
assert(taskHr == 0 and taskCookie)
local details = {}
local detailHr, detailCookie = taskMgr:AttachTaskStatusDetailEvent("StatusDetailChanged",
                                                                   function(detail, mask)
    details[#details + 1] = {tostring(detail), mask}
end)
assert(detailHr == 0 and detailCookie)
local urlHr, urlCookie = taskMgr:AttachP2spTaskEvent("UrlChanged", function() end)
assert(urlHr == 0 and taskMgr:DetachP2spTaskEvent(urlCookie) == 0)

-- Refused listeners: unknown names and indexes, or no function, give no values.
local refused = {
    {taskMgr.AttachTaskMgrEvent, "NoSuchEvent", print},
    {taskMgr.AttachTaskMgrEvent, 6, print},
    {taskMgr.AttachTaskBasicEvent, "StatusChanged", 42},
    {taskMgr.AttachTaskEvent, 9, print},
    {taskMgr.AttachTaskStatusDetailEvent, 1, print},
    {taskMgr.AttachP2spTaskEvent, "StatusChanged", print},
}
for i, case in ipairs(refused) do
    assert(select("#", case[1](taskMgr, case[2], case[3])) == 0, "refused case " .. i)
end

local hrCreate, task = taskMgr:CreateP2spTask("http://files.example.com/e/song.mp3", "",
                                              host.tempdir(), "song.mp3", "")
assert(hrCreate == 0, tostring(hrCreate))
assert(#created == 1 and created[1][1] == "Mabrin.Torvane.TaskMgr.Class" and
       created[1][2] == "Mabrin.Torvane.TaskBasic.Class",
       tostring(created[1] and created[1][1]))
local _, basic = task:GetBasic()
assert(basic:StartAsync() == 0)
assert(host.wait(20000, function() return select(2, basic:GetStatus()) == 8 end), "no success")

-- Every change is heard with the status it left and, in order, chains from
-- stand-by through started to succeeded.
assert(#changes >= 2, "changes heard: " .. #changes)
assert(changes[1][1] == 1, "first change leaves stand-by: " .. tostring(changes[1][1]))
local sawStarted = false
for i, change in ipairs(changes) do
    if i > 1 then assert(change[1] == changes[i - 1][2], "change " .. i) end
    if change[2] == 5 then sawStarted = true end
end
assert(sawStarted and changes[#changes][2] == 8 and changes[#changes][1] == 5)
assert(preStarted == 1, "pre-started heard " .. preStarted)
-- The download's progress is heard on the status detail, with what changed.
assert(#details > 0 and details[1][1] == "Mabrin.Torvane.TaskStatusDetail.Class" and
       details[1][2] ~= 0, tostring(details[1] and details[1][1]))
assert(taskMgr:DetachTaskStatusDetailEvent(detailCookie) == 0)

-- Detach: 0 once, then no values.
assert(taskMgr:DetachTaskMgrEvent(createdCookie) == 0)
assert(select("#", taskMgr:DetachTaskMgrEvent(createdCookie)) == 0)
assert(taskMgr:DetachTaskEvent(taskCookie) == 0)
assert(select("#", taskMgr:DetachTaskEvent(taskCookie)) == 0)
local count = #changes
assert(taskMgr:DetachTaskBasicEvent(statusCookie) == 0)
assert(select("#", taskMgr:DetachTaskBasicEvent(statusCookie)) == 0)

-- A detached listener hears nothing more.
assert(taskMgr:CreateP2spTask("http://files.example.com/e/two.mp3", "", host.tempdir(),
                              "two.mp3", "") == 0)
assert(#created == 1 and #changes == count)

-- Shut-down: a listener still attached is never called afterwards.
assert(taskMgr:AttachTaskBasicEvent("StatusChanged", function() late = late + 1 end) == 0)
assert(taskMgr:AttachTaskMgrEvent("TaskCreated", function() late = late + 1 end) == 0)
local ended
assert(torvane:AttachEvent("Uninitialized", function() ended = true end) == 0)
assert(torvane:Uninitialize() >= 0)
host.wait(10000, function() return ended end)
local frozen = late
host.wait(500)
task, basic = nil, nil
collectgarbage()
assert(late == frozen, "a call-back after shut-down")
host.log("task events checked")
