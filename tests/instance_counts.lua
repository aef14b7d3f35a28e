-- exit 0 --timeout 60 --storage @WORK@/storage --engine-progress 1024,1048576
-- The live task records the task manager counts: each P2SP task made through
-- the real kernel counts with its extra. Once the script has dropped every value
-- of them (task, basic, status detail) and collected, the kernel alone keeps
-- them, loaded (far below the record memory the keeper trims at), and finds
-- them by id.
local torvane = _G["Mabrin.Torvane.Torvane"]
local done
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) done = r end, 1) == 0)
assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")
local _, taskMgr = torvane:GetTaskMgr()

local function counts()
    local hr, tasks, extras = taskMgr:GetInstanceCounts()
    assert(hr == 0)
    return tasks, extras
end
collectgarbage("collect")
local tasksBefore, extrasBefore = counts()

local folder = host.tempdir()
local ids = {}
do
    local made = {}
    for i = 1, 3 do
        local hr, task = taskMgr:CreateP2spTask("http://files.example.com/f" .. i .. ".bin", "",
                                                folder, "f" .. i .. ".bin", "")
        assert(hr == 0, tostring(hr))
        local _, basic = task:GetBasic()
        local _, detail = task:GetStatusDetail()
        made[i] = {task, basic, detail, task:GetDerivedObject()}
        ids[i] = select(2, basic:GetId())
    end
    local tasks, extras = counts()
    assert(tasks == tasksBefore + 3 and extras == extrasBefore + 3,
           "live records counted: " .. tasks .. " tasks, " .. extras .. " extras")
end
collectgarbage("collect")
collectgarbage("collect")
host.wait(1500)
local tasksAfter, extrasAfter = counts()
assert(tasksAfter == tasksBefore + 3 and extrasAfter == extrasBefore + 3,
       "records after collection: " .. tasksAfter .. " tasks, " .. extrasAfter .. " extras")
for _, id in ipairs(ids) do
    local hr, basic = taskMgr:GetTaskFromId(id)
    assert(hr == 0 and basic, "task " .. id .. " gone")
end
