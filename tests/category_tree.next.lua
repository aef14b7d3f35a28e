-- exit 0 --timeout 60 --storage @WORK@/storage
-- Second run on the storage category_tree.lua made a tree in: the load calls
-- "CategoryLoaded" and "CategoryViewLoaded" per item, "Complete" last; the
-- tree, the names, the password and the PasswordV2 bytes come back, and no
-- file of the storage folder holds the passwords as they stand.
local torvane = _G["Mabrin.Torvane.Torvane"]
local input = assert(io.open("first_run", "rb"))
local bytes = input:read("*a")
input:close()
local started
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) started = r end, 1) == 0)
assert(host.wait(30000, function() return started ~= nil end) and started == 0, "no start-up")
local _, categoryMgr = torvane:GetCategoryMgr()

local heard = {}
assert(categoryMgr:LoadInitiallyAsync({
    CategoryLoaded = function(m, cookie, category)
        assert(tostring(m) == "Mabrin.Torvane.CategoryMgr.Class" and cookie == 3)
        heard[#heard + 1] = "category " .. select(2, category:GetName())
    end,
    CategoryViewLoaded = function(m, cookie, view)
        assert(tostring(m) == "Mabrin.Torvane.CategoryMgr.Class" and cookie == 3)
        heard[#heard + 1] = "view " .. select(2, view:GetType())
    end,
    Complete = function(m, result, cookie)
        assert(tostring(m) == "Mabrin.Torvane.CategoryMgr.Class" and cookie == 3 and result == 0, tostring(result))
        heard[#heard + 1] = "complete"
    end,
}, 3) == -2147483638)
assert(host.wait(10000, function() return heard[#heard] == "complete" end), "no load completion")
local categories, views = 0, 0
for i = 1, #heard - 1 do
    if heard[i]:sub(1, 8) == "category" then categories = categories + 1 else views = views + 1 end
end
-- The four categories, their four views of type 0 and the four aggregate views.
assert(categories == 4 and views == 8, table.concat(heard, ", "))

-- The tree as text: c, then a with a1 and b.
local function shape(category)
    local _, count = category:GetChildCount()
    local parts = {}
    for i = 0, count - 1 do
        local _, child = category:GetChild(i)
        local _, name = child:GetName()
        local below = shape(child)
        parts[#parts + 1] = below == "" and name or name .. "(" .. below .. ")"
    end
    return table.concat(parts, " ")
end
local _, root = categoryMgr:GetRootCategory()
assert(shape(root) == "c a(a1 b)", shape(root))

local _, c = categoryMgr:FindCategory("c")
assert(c == nil, "a private category is not found by name")
local _, c = root:GetChild(0)
assert(select(2, c:GetUserName()) == "owner")
assert(select(2, c:GetPassword()) == "pass-word-17")
assert(select(2, c:GetPasswordV2()) == bytes)

-- Sealed at rest: neither password is in a file of the storage folder.
for _, name in ipairs({"TaskDb.dat", "TaskDb.dat-wal", "TaskDb.dat-journal", "TaskDb.key"}) do
    local file = io.open(host.storage .. "/" .. name, "rb")
    if file then
        local content = file:read("*a") or ""
        file:close()
        assert(not content:find("pass-word-17", 1, true), name .. " holds the password")
        assert(not content:find(bytes, 1, true), name .. " holds the PasswordV2 bytes")
    end
end
host.log("tree found again")
