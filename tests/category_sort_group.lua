-- exit 0 --timeout 60 --storage @WORK@/storage
-- A view sorted by name both ways orders its tasks and fires "TaskSorted";
-- grouped under a "CompareGroup" that answers at random, the grouping
-- completes, its groups are contiguous with one key each, and GetGroupInfo
-- agrees with what "TaskGrouped" announced.
local torvane = _G["Mabrin.Torvane.Torvane"]
local started
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) started = r end, 1) == 0)
assert(host.wait(30000, function() return started ~= nil end) and started == 0, "no start-up")
local _, categoryMgr = torvane:GetCategoryMgr()
assert(categoryMgr:SetNecessaryCategoryViewType({}, {0}) == 0)
local loaded
categoryMgr:LoadInitiallyAsync(function(_, result) loaded = result end, 1)
assert(host.wait(10000, function() return loaded ~= nil end) and loaded == 0, "no tree")
local _, root = categoryMgr:GetRootCategory()
local _, category = root:CreateChild(-1)
local _, view = category:GetView(0)

local names = {"d.bin", "a.bin", "e.bin", "c.bin", "b.bin", "f.bin"}
local _, taskMgr = torvane:GetTaskMgr()
local tasks = {}
for i, name in ipairs(names) do
    local hr, task = taskMgr:CreateP2spTask("http://files.example.com/s/" .. i, "", host.tempdir(),
                                            name, "")
    assert(hr == 0 and task:Commit() == 0, tostring(hr))
    tasks[i] = select(2, task:GetBasic())
end
assert(category:InsertTask(tasks) == 0)
assert(host.wait(10000, function() return torvane:IsBusy() == 1 end), "the writes never ended")

local nameOf = {}
for i, basic in ipairs(tasks) do nameOf[select(2, basic:GetId())] = names[i] end
local function order()
    local _, count = view:GetTaskCount()
    local listed = {}
    for i = 0, count - 1 do
        local _, basic = view:GetTask(i)
        listed[#listed + 1] = nameOf[select(2, basic:GetId())]
    end
    return table.concat(listed, " ")
end

local sorted = {}
assert(categoryMgr:AttachCategoryViewEvent("TaskSorted", function(v, flag)
    sorted[#sorted + 1] = flag
end) == 0)
for _, case in ipairs({{1, "a.bin b.bin c.bin d.bin e.bin f.bin"},
                       {0x81, "f.bin e.bin d.bin c.bin b.bin a.bin"}}) do
    local done
    local before = #sorted
    local hr = view:SortTaskAsync({case[1]}, function(v, result, cookie)
        done = {tostring(v), result, cookie}
    end, 9)
    assert(hr == 0 or hr == -2147483638, tostring(hr))
    assert(host.wait(10000, function() return done ~= nil end), "no sort completion")
    assert(done[1] == "Mabrin.Torvane.CategoryView.Class" and done[2] == 0 and done[3] == 9)
    assert(order() == case[2], order())
    assert(#sorted > before, "no TaskSorted")
    local _, keys = view:GetTaskSortProperty()
    assert(keys and keys[1] == case[1])
end

-- Groups keyed by the name's first letter class: a to c against d to f.
local grouped = 0
assert(categoryMgr:AttachCategoryViewEvent("TaskGrouped", function(v)
    assert(tostring(v) == "Mabrin.Torvane.CategoryView.Class")
    grouped = grouped + 1
end) == 0)
math.randomseed(7)
local groupDone
local hr = view:GroupTaskAsync({1}, 2, {
    TaskGroupKey = function(basic, properties)
        assert(tostring(properties) == "Mabrin.Torvane.TaskPropertyList.Class")
        return nameOf[select(2, basic:GetId())] < "d" and "early" or "late"
    end,
    CompareGroup = function(a, b) return math.random(-3, 3) end,
}, 5, function(v, result, cookie) groupDone = {result, cookie} end, 6)
assert(hr == 0 or hr == -2147483638, tostring(hr))
assert(host.wait(10000, function() return groupDone ~= nil end), "no grouping completion")
assert(groupDone[1] == 0 and groupDone[2] == 6, tostring(groupDone[1]))
assert(grouped >= 1, "no TaskGrouped")

local _, groupCount = view:GetGroupCount()
assert(groupCount == 2, "groups: " .. tostring(groupCount))
local seen, next = {}, 0
for i = 0, groupCount - 1 do
    local _, group = view:GetGroup(i)
    local _, key = group:GetKey()
    local _, first = group:GetFirstTaskIndex()
    local _, count = group:GetTaskCount()
    assert(not seen[key], "two groups of key " .. tostring(key))
    seen[key] = true
    assert(first == next, "group " .. i .. " starts at " .. first)
    for k = first, first + count - 1 do
        local _, basic = view:GetTask(k)
        local name = nameOf[select(2, basic:GetId())]
        assert((name < "d" and "early" or "late") == key, name .. " in group " .. key)
    end
    next = first + count
end
local infoHr, ids, groupOrder, groupCookie = view:GetGroupInfo()
assert(infoHr == 0 and ids[1] == 1 and groupOrder == 2 and groupCookie == 5, tostring(infoHr))
assert(view:CancelGroup() >= 0)
assert(select(2, view:GetGroupCount()) == 0)
host.log("sorted both ways and grouped")
