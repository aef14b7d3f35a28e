-- The first run of a download that is killed (SIGKILL) mid-way: makes a P2SP
-- task for the URL (argument 1) saving into the folder of argument 2, waits
-- until its rows are stored, starts it and logs "started", then downloads
-- until the test kills the host. resume_killed.next.lua finishes it.
local url, folder = host.args[1], host.args[2]
local torvane = _G["Mabrin.Torvane.Torvane"]
local done
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) done = r end, 1) == 0)
assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")
local _, taskMgr = torvane:GetTaskMgr()
local hr, task = taskMgr:CreateP2spTask(url, "", folder, "resumed.bin", "")
assert(hr == 0 and task:Commit() == 0, tostring(hr))
assert(host.wait(10000, function() return torvane:IsBusy() == 1 end), "the commit never ended")
assert(task:IsCommited() == 0, "the commit was not kept")
local _, basic = task:GetBasic()
local started
assert(basic:StartAsync(function(_, r) started = r end, 2) == 0)
assert(host.wait(10000, function() return started ~= nil end) and started == 0, "no start")
host.log("started")
host.wait(4294967295, function() return false end)
