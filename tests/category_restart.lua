-- exit 0 --timeout 60
-- A kernel shut down and started again in the same process: a category
-- listener attached before the shut-down and one attached after the restart,
-- on the same sink, both hear the restarted manager's categories, and the
-- manager's own listeners hear it initialized again.
local torvane = _G["Mabrin.Torvane.Torvane"]
local function start(categoryMgr)
    local done
    assert(torvane:InitializeInitially(host.storage) == 0)
    assert(torvane:InitializeAsync(0, function(_, r) done = r end, 1) == 0)
    assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")
    local loaded
    categoryMgr = categoryMgr or select(2, torvane:GetCategoryMgr())
    categoryMgr:LoadInitiallyAsync(function(_, result) loaded = result end, 1)
    assert(host.wait(10000, function() return loaded ~= nil end) and loaded == 0, "no tree")
    return categoryMgr
end
local function stop()
    local ended
    local _, cookie = torvane:AttachEvent("Uninitialized", function() ended = true end)
    assert(torvane:Uninitialize() >= 0)
    assert(host.wait(10000, function() return ended end), "no shut-down")
    assert(torvane:DetachEvent(cookie) == 0)
end
local function createChild(categoryMgr)
    local _, root = categoryMgr:GetRootCategory()
    local hr = root:CreateChild(-1)
    assert(hr == 0, tostring(hr))
end

local categoryMgr = start()
local before, after, initialized = 0, 0, 0
local _, beforeCookie = categoryMgr:AttachCategoryEvent("ChildCreated", function(parent, child)
    assert(tostring(parent) == "Mabrin.Torvane.Category.Class" and
           tostring(child) == "Mabrin.Torvane.Category.Class")
    before = before + 1
end)
assert(categoryMgr:AttachCategoryMgrEvent("Initialized", function(manager)
    assert(tostring(manager) == "Mabrin.Torvane.CategoryMgr.Class")
    initialized = initialized + 1
end) == 0)
createChild(categoryMgr)
assert(before == 1)

stop()
start(categoryMgr)
assert(initialized == 1, "the restarted manager's Initialized was heard " .. initialized)
local hr, afterCookie = categoryMgr:AttachCategoryEvent("ChildCreated", function()
    after = after + 1
end)
assert(hr == 0 and afterCookie)
createChild(categoryMgr)
assert(before == 2, "a listener attached before the restart heard " .. before)
assert(after == 1, "a listener attached after the restart heard " .. after)
assert(categoryMgr:DetachCategoryEvent(beforeCookie) == 0)
assert(categoryMgr:DetachCategoryEvent(afterCookie) == 0)
createChild(categoryMgr)
assert(before == 2 and after == 1)
host.log("category listeners heard the restarted kernel")
