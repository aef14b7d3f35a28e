-- exit 0 --timeout 60 --storage @WORK@/storage
-- First run: the category manager's initial load on a fresh storage reports
-- its completion last; a tree made with CreateChild, MoveChild and
-- InsertChild, a password and PasswordV2 bytes are left for the second run
-- (category_tree.next.lua); InsertTask of three tasks fires "TaskInserted"
-- once on the category with the three and once per task on its view.
local torvane = _G["Mabrin.Torvane.Torvane"]
local started
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) started = r end, 1) == 0)
assert(host.wait(30000, function() return started ~= nil end) and started == 0, "no start-up")
local hr, categoryMgr = torvane:GetCategoryMgr()
assert(hr == 0 and tostring(categoryMgr) == "Mabrin.Torvane.CategoryMgr.Class", tostring(hr))
assert(categoryMgr:SetNecessaryCategoryViewType({}, {0}) == 0)

local heard = {}
local loadHr = categoryMgr:LoadInitiallyAsync({
    CategoryLoaded = function(m, cookie) heard[#heard + 1] = {"category", m, cookie} end,
    CategoryViewLoaded = function(m, cookie) heard[#heard + 1] = {"view", m, cookie} end,
    Complete = function(m, result, cookie) heard[#heard + 1] = {"complete", m, cookie, result} end,
}, 3)
assert(loadHr == -2147483638, tostring(loadHr))
assert(host.wait(10000, function() return #heard > 0 and heard[#heard][1] == "complete" end))
assert(#heard == 1 and tostring(heard[1][2]) == "Mabrin.Torvane.CategoryMgr.Class" and heard[1][3] == 3 and heard[1][4] == 0)

local _, root = categoryMgr:GetRootCategory()
local function child(parent, name)
    local childHr, made = parent:CreateChild(-1)
    assert(childHr == 0 and tostring(made) == "Mabrin.Torvane.Category.Class", tostring(childHr))
    assert(made:SetName(name) == 0)
    return made
end
local a, b, c = child(root, "a"), child(root, "b"), child(root, "c")
local a1 = child(a, "a1")
-- c before a and b; then b under a, after a1.
assert(root:MoveChild({2}, 0) == 0)
assert(a:InsertChild({b}, -1) == 0)
assert(a:InsertChild({b, {}}, -1) == -2147024809, "a table that is no category")
assert(a:InsertChild(a1:GetView(0), 0) == -2147024809, "a view is no category")
-- The root's children enumerate in order (c, a), then the enumerator is done.
local enumHr, children = root:EnumChild()
assert(enumHr == 0 and tostring(children) == "Mabrin.Torvane.EnumCategory.Class", tostring(enumHr))
local NO_MORE = -2080309247  -- 0x84010001: fewer left than asked
local firstHr, first = children:Next(10)
assert(firstHr == NO_MORE and #first == 2, tostring(firstHr))
assert(select(2, first[1]:GetName()) == "c" and select(2, first[2]:GetName()) == "a")
local endHr, none = children:Next(1)
assert(endHr == NO_MORE and none == nil, tostring(endHr))

-- The private side: what a script sets, it reads back.
local bytes = "k\0\255\254z"
assert(c:SetUserName("owner") == 0 and c:SetPassword("pass-word-17") == 0)
assert(c:SetPasswordV2(bytes) == 0)
assert(select(2, c:GetPassword()) == "pass-word-17")
assert(select(2, c:GetPasswordV2()) == bytes)

-- Three tasks into category b: the category hears them at once, its view one
-- by one.
local _, taskMgr = torvane:GetTaskMgr()
local tasks = {}
for i = 1, 3 do
    local taskHr, task = taskMgr:CreateP2spTask("http://files.example.com/tree/" .. i, "",
                                                host.tempdir(), "tree" .. i .. ".bin", "")
    assert(taskHr == 0, tostring(taskHr))
    assert(task:Commit() == 0)
    tasks[i] = select(2, task:GetBasic())
end
local inCategory, inView = {}, {}
local _, categoryCookie = categoryMgr:AttachCategoryEvent("TaskInserted", function(cat, list)
    inCategory[#inCategory + 1] = {cat, list}
end)
local _, viewCookie = categoryMgr:AttachCategoryViewEvent("TaskInserted", function(view, list)
    inView[#inView + 1] = {view, list}
end)
assert(b:InsertTask(tasks) == 0)
assert(#inCategory == 1 and #inCategory[1][2] == 3, "category heard " .. #inCategory)
assert(select(2, inCategory[1][1]:GetId()) == select(2, b:GetId()))
for i = 1, 3 do
    assert(select(2, inCategory[1][2][i]:GetId()) == select(2, tasks[i]:GetId()))
end
assert(#inView == 3, "view heard " .. #inView)
for i = 1, 3 do
    assert(#inView[i][2] == 1 and tostring(inView[i][1]) == "Mabrin.Torvane.CategoryView.Class")
end
local _, view = b:GetView(0)
assert(select(2, view:GetTaskCount()) == 3)
assert(categoryMgr:DetachCategoryEvent(categoryCookie) == 0)
assert(categoryMgr:DetachCategoryViewEvent(viewCookie) == 0)
assert(host.wait(10000, function() return torvane:IsBusy() == 1 end), "the writes never ended")

local out = assert(io.open("first_run", "w"))
out:write(bytes)
out:close()
host.log("tree made")
