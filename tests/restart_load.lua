-- exit 0 --timeout 60
-- A kernel shut down and started again in the same process loads its stored
-- tasks again: the restarted start-up list hands the task the first run
-- committed to "ItemLoaded" before "Complete", and the manager finds it.
local torvane = _G["Mabrin.Torvane.Torvane"]
local function start()
    local done
    assert(torvane:InitializeInitially(host.storage) == 0)
    assert(torvane:InitializeAsync(0, function(_, r) done = r end, 1) == 0)
    assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")
    local _, taskMgr = torvane:GetTaskMgr()
    return taskMgr
end
local function loadList(taskMgr)
    local ids, result = {}, nil
    assert(taskMgr:LoadInitiallyAsync({
        ItemLoaded = function(_, _, basic) ids[#ids + 1] = select(2, basic:GetId()) end,
        Complete = function(_, r) result = r end,
    }, 1) == 0)
    assert(host.wait(10000, function() return result ~= nil end), "no load completion")
    assert(result == 0, tostring(result))
    return ids
end

local taskMgr = start()
assert(#loadList(taskMgr) == 0)
local hr, task = taskMgr:CreateP2spTask("http://files.example.com/restart.bin", "", host.tempdir(),
                                        "restart.bin", "")
assert(hr == 0, tostring(hr))
assert(task:Commit() == 0)
local _, id = select(2, task:GetBasic()):GetId()
assert(host.wait(10000, function() return torvane:IsBusy() == 1 end), "the commit never ended")
task = nil
collectgarbage()

local ended
assert(torvane:AttachEvent("Uninitialized", function() ended = true end) == 0)
assert(torvane:Uninitialize() >= 0)
assert(host.wait(10000, function() return ended end), "no shut-down")

taskMgr = start()
local ids = loadList(taskMgr)
assert(#ids == 1 and ids[1] == id, "the restart loaded " .. #ids .. " tasks")
local found, basic = taskMgr:GetTaskFromId(id)
assert(found == 0 and basic, tostring(found))
host.log("reloaded", string.format("%.0f", id))
