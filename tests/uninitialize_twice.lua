-- exit 0 --timeout 60 --storage @WORK@/storage --engine-progress 1024,1048576
-- A script's Uninitialize with tasks loaded, then the host's own at the end:
-- the second repeats the steps on the stopped parts and finds no task left.
local torvane = _G["Mabrin.Torvane.Torvane"]
local done
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) done = r end, 1) == 0)
assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")
local _, taskMgr = torvane:GetTaskMgr()
local folder = host.tempdir()
for i = 1, 3 do
    local hr = taskMgr:CreateP2spTask("http://files.example.com/f" .. i .. ".bin", "", folder,
                                      "f" .. i .. ".bin", "")
    assert(hr == 0, tostring(hr))
end
collectgarbage("collect")
assert(torvane:Uninitialize() == 0)
assert(torvane:Uninitialize() == 0)
