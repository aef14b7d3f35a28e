-- exit 0 --timeout 60 --storage @WORK@/storage
-- First run: a committed P2SP task with a cookie set through its extra; the
-- second run (p2sp_cookie.next.lua) reads it back from the storage.
local torvane = _G["Mabrin.Torvane.Torvane"]
local done
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) done = r end, 1) == 0)
assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")
local _, taskMgr = torvane:GetTaskMgr()
local hr, task = taskMgr:CreateP2spTask("http://127.0.0.1:9/cookie.bin", "", host.tempdir(),
                                        "cookie.bin", "")
assert(hr == 0, tostring(hr))
assert(task:Commit() == 0)
local _, extra = task:GetExtra()
assert(extra:GetDerivedObject():SetCookie("SID=cookie-kept-sealed-7341") == 0)
local _, basic = task:GetBasic()
local _, id = basic:GetId()
assert(host.wait(10000, function() return torvane:IsBusy() == 1 end), "the writes never ended")
local out = assert(io.open("first_run_id", "w"))
out:write(string.format("%.0f", id))
out:close()
