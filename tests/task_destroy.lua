-- exit 0 --timeout 60 --storage @WORK@/storage --engine-progress 1024,4096
-- A script deletes tasks through the real kernel: a started task is refused
-- (0x84000020) and stays; a stopped one is deleted with its file, heard as
-- "ItemDestroyed" (TaskMgr, TaskBasic, 0, cookie) and then "Complete"
-- (TaskMgr, 0, cookie), and its id no longer finds it.
local torvane = _G["Mabrin.Torvane.Torvane"]
local started
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) started = r end, 1) == 0)
assert(host.wait(30000, function() return started ~= nil end) and started == 0, "no start-up")
local _, taskMgr = torvane:GetTaskMgr()

local folder = host.tempdir()
local function make(name)
    local hr, task = taskMgr:CreateP2spTask("http://files.example.com/" .. name, "", folder, name, "")
    assert(hr == 0, tostring(hr))
    assert(task:Commit() == 0)
    local _, basic = task:GetBasic()
    return basic
end
local kept, gone = make("kept.bin"), make("gone.bin")
assert(kept:StartAsync() == 0)
assert(host.wait(10000, function() return select(2, kept:GetStatus()) == 5 end), "never started")

local items, completed = {}, nil
local handler = {
    ItemDestroyed = function(source, basic, result, cookie)
        items[#items + 1] = {tostring(source), select(2, basic:GetId()), result, cookie}
    end,
    Complete = function(source, result, cookie) completed = {tostring(source), result, cookie} end,
}
local _, keptId = kept:GetId()
local _, goneId = gone:GetId()
assert(taskMgr:DestroyTaskAsync({kept, gone}, 1, handler, 31) == 0)
assert(host.wait(10000, function() return completed ~= nil end), "no completion")
assert(completed[1] == "Mabrin.Torvane.TaskMgr.Class" and completed[2] == 0 and completed[3] == 31,
       "complete " .. tostring(completed[2]))
assert(#items == 2, "items heard: " .. #items)
local byId = {}
for _, item in ipairs(items) do
    assert(item[1] == "Mabrin.Torvane.TaskMgr.Class" and item[4] == 31)
    byId[item[2]] = item[3]
end
assert(byId[keptId] == -2080374752, "the started task: " .. tostring(byId[keptId]))
assert(byId[goneId] == 0, "the stopped task: " .. tostring(byId[goneId]))
assert(taskMgr:GetTaskFromId(goneId) ~= 0, "a deleted task is still found")
assert(taskMgr:GetTaskFromId(keptId) == 0, "the refused task is gone")
-- An empty table deletes nothing and answers nothing.
assert(select("#", taskMgr:DestroyTaskAsync({}, 1)) == 0)
