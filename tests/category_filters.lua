-- exit 0 --timeout 60 --storage @WORK@/storage
-- A view's subset filter and a view description's find the stored tasks whose
-- names hold the keyword: the first completes with (filter, 0, cookie) and
-- counts them; the second calls "ItemFound" with each task found before
-- "Complete".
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
local _, categoryId = category:GetId()

local _, taskMgr = torvane:GetTaskMgr()
local tasks = {}
for i, name in ipairs({"alpha-one.bin", "beta.bin", "alpha-two.bin"}) do
    local hr, task = taskMgr:CreateP2spTask("http://files.example.com/f/" .. i, "", host.tempdir(),
                                            name, "")
    assert(hr == 0 and task:Commit() == 0, tostring(hr))
    tasks[i] = select(2, task:GetBasic())
end
assert(category:InsertTask(tasks) == 0)
assert(host.wait(10000, function() return torvane:IsBusy() == 1 end), "the writes never ended")

-- The view's subset.
local hr, filter = view:CreateSubsetFilter(0, "alpha")
assert(hr == 0 and tostring(filter) == "Mabrin.Torvane.CategoryViewSubsetFilter.Class", tostring(hr))
local completed
local filterHr = filter:FilterAsync(function(source, result, cookie)
    completed = {tostring(source), result, cookie}
end, 4)
assert(filterHr >= 0, tostring(filterHr))
assert(host.wait(10000, function() return completed ~= nil end), "no view search completion")
assert(completed[1] == "Mabrin.Torvane.CategoryViewSubsetFilter.Class" and completed[2] == 0 and
       completed[3] == 4, table.concat(completed, " "))
assert(select(2, filter:GetTaskCount()) == 2)
local _, first = filter:GetTaskViewIndex(0)
local _, second = filter:GetTaskViewIndex(1)
assert(first == 0 and second == 2, first .. " " .. second)
assert(select(2, filter:GetView()) ~= nil)

-- The description's subset.
local _, description = categoryMgr:CreateCategoryViewDescription()
assert(description:SetViewType(0) == 0 and description:SetCategoryId(categoryId) == 0)
local hr2, filter2 = description:CreateSubsetFilter(0, "alpha")
assert(hr2 == 0 and tostring(filter2) == "Mabrin.Torvane.CategoryViewSubsetFilter2.Class")
assert(description:CreateSubsetFilter(2, "alpha") == -2147024809)
local heard = {}
assert(filter2:FilterAsync(false, {
    ItemFound = function(source, cookie, task)
        assert(tostring(source) == "Mabrin.Torvane.CategoryViewSubsetFilter2.Class" and cookie == 5)
        heard[#heard + 1] = select(2, task:GetName())
    end,
    Complete = function(source, result, cookie)
        assert(tostring(source) == "Mabrin.Torvane.CategoryViewSubsetFilter2.Class")
        heard[#heard + 1] = "complete " .. result .. " " .. cookie
    end,
}, 5) >= 0)
assert(host.wait(10000, function() return heard[#heard] and heard[#heard]:sub(1, 8) == "complete" end),
       "no description search completion")
assert(#heard == 3 and heard[3] == "complete 0 5", table.concat(heard, ", "))
table.sort(heard)
assert(heard[1] == "alpha-one.bin" and heard[2] == "alpha-two.bin", table.concat(heard, ", "))
assert(select(2, filter2:GetTaskCount()) == 2)
local enumHr, found = filter2:EnumTask()
assert(enumHr == 0 and #select(2, found:Next(5)) == 2)
host.log("both searches found their tasks")
