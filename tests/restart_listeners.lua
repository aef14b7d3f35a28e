-- exit 0 --timeout 60
-- A kernel shut down and started again in the same process, twice: listeners
-- attached before a shut-down, on the global object and on the TaskMgr object,
-- hear the restarted kernel, and so do listeners attached afterwards; each
-- listener is detached without a failure.
local torvane = _G["Mabrin.Torvane.Torvane"]
local function start()
    local done
    assert(torvane:InitializeInitially(host.storage) == 0)
    assert(torvane:InitializeAsync(0, function(_, r) done = r end, 1) == 0)
    assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")
end
local function stop()
    local ended
    local _, cookie = torvane:AttachEvent("Uninitialized", function() ended = true end)
    assert(torvane:Uninitialize() >= 0)
    assert(host.wait(10000, function() return ended end), "no shut-down")
    assert(torvane:DetachEvent(cookie) == 0)
end
local function create(taskMgr, name)
    local hr = taskMgr:CreateP2spTask("http://files.example.com/r/" .. name, "", host.tempdir(),
                                      name, "")
    assert(hr == 0, tostring(hr))
end

local initialized = 0
assert(torvane:AttachEvent("Initialized", function() initialized = initialized + 1 end) == 0)
start()
assert(initialized == 1)
local _, taskMgr = torvane:GetTaskMgr()
local createdBefore = 0
assert(taskMgr:AttachTaskMgrEvent("TaskCreated", function() createdBefore = createdBefore + 1 end)
       == 0)
create(taskMgr, "one.bin")
assert(createdBefore == 1)

-- Sinks whose only listeners come from the first run.
local _, natedCookie = torvane:AttachNatedEvent("NatedChanged", function() end)
local _, nameCookie = taskMgr:AttachTaskEvent("NameChanged", function() end)
assert(natedCookie and nameCookie)

stop()

-- Attached between the shut-down and the restart, on a sink that still has
-- listeners from the first run.
local restarted = 0
local hr, restartedCookie = torvane:AttachEvent("Initialized", function()
    restarted = restarted + 1
end)
assert(hr == 0 and restartedCookie)
start()
assert(restarted == 1, "the restarted kernel did not call a listener attached after the shut-down")
assert(initialized == 2, "the restarted kernel did not call a listener attached before it")

local _, again = torvane:GetTaskMgr()
local createdAfter = 0
local createdHr, createdCookie = again:AttachTaskMgrEvent("TaskCreated", function(manager, basic)
    assert(tostring(manager) == "Mabrin.Torvane.TaskMgr.Class" and
           tostring(basic) == "Mabrin.Torvane.TaskBasic.Class")
    createdAfter = createdAfter + 1
end)
assert(createdHr == 0 and createdCookie)
create(again, "two.bin")
assert(createdAfter == 1, "the restarted task manager did not call a listener attached after it")
assert(createdBefore == 2, "the restarted task manager did not call a listener attached before it")

-- The second restart: every listener still attached hears it, none twice.
stop()
start()
assert(initialized == 3 and restarted == 2, "a second restart lost the kernel's listeners")
create(again, "three.bin")
assert(createdBefore == 3 and createdAfter == 2, "a second restart lost the TaskMgr's listeners")

assert(again:DetachTaskMgrEvent(createdCookie) == 0)
assert(torvane:DetachNatedEvent(natedCookie) == 0)
assert(again:DetachTaskEvent(nameCookie) == 0)
assert(torvane:DetachEvent(restartedCookie) == 0)
host.log("listeners heard after both restarts")
