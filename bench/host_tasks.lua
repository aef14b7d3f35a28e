-- Run by host_tasks_bench through torvane-host: host.args[1] is "create" or
-- "load", host.args[2] the task count. "create" makes that many P2SP tasks on a
-- fresh storage and commits each, then drops its references; "load" starts on
-- the storage a "create" filled and loads its start-up list. Each prints one
-- line: "<mode> <count> <seconds> <resident before> <heap before> <resident
-- after> <heap after>", the seconds those of the creations and their commits
-- until nothing is queued any more (or of the load), the "after" figures once
-- Lua has collected what the script let go of.
local mode, count = host.args[1], tonumber(host.args[2])
assert((mode == "create" or mode == "load") and count, "usage: create|load COUNT")
local torvane = _G["Mabrin.Torvane.Torvane"]
local started
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) started = r end, 1) == 0)
assert(host.wait(60000, function() return started ~= nil end) and started == 0, "no start-up")
local _, taskMgr = torvane:GetTaskMgr()

local function settled()
    collectgarbage("collect")
    collectgarbage("collect")
    -- The kernel's timers run again: what the collection let go of is trimmed,
    -- and the command memory of the finished burst goes back after 3 s idle.
    host.wait(4500)
    return host.memory()
end

local function load()
    local loaded, completed = 0, nil
    assert(taskMgr:LoadInitiallyAsync({
        ItemLoaded = function() loaded = loaded + 1 end,
        Complete = function(_, result) completed = result end,
    }, 1) == 0)
    assert(host.wait(600000, function() return completed ~= nil end) and completed == 0,
           "no load completion")
    return loaded
end

local residentBefore, heapBefore, seconds
if mode == "create" then
    assert(load() == 0, "the storage was not fresh")
    residentBefore, heapBefore = settled()
    local folder = host.tempdir()
    local tasks = {}
    local start = host.clock()
    for i = 1, count do
        local name = "file" .. i .. ".bin"
        local hr, task = taskMgr:CreateP2spTask("http://files.example.com/" .. name, "", folder,
                                                name, "")
        assert(hr == 0, tostring(hr))
        assert(task:Commit() == 0)
        tasks[i] = task
    end
    assert(host.wait(600000, function() return torvane:IsBusy() == 1 end), "commits never ended")
    seconds = host.clock() - start
    for i = 1, count, math.max(1, math.floor(count / 10)) do
        assert(tasks[i]:IsCommited() == 0, "task " .. i .. " was not stored")
    end
    tasks = nil
else
    residentBefore, heapBefore = settled()
    local start = host.clock()
    assert(load() == count, "the storage holds another count")
    seconds = host.clock() - start
end
local residentAfter, heapAfter = settled()
host.log(mode, count, string.format("%.6f", seconds), residentBefore, heapBefore, residentAfter,
         heapAfter)
