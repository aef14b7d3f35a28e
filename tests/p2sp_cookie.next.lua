-- exit 0 --timeout 60 --storage @WORK@/storage
-- Second run on p2sp_cookie.lua's storage: the cookie reads back through the
-- P2SP extra, and no file of the storage folder holds it in the clear.
local COOKIE = "SID=cookie-kept-sealed-7341"
local torvane = _G["Mabrin.Torvane.Torvane"]
local input = assert(io.open("first_run_id"))
local id = tonumber(input:read("*a"))
input:close()
local done
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) done = r end, 1) == 0)
assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")
local _, taskMgr = torvane:GetTaskMgr()
local loaded
assert(taskMgr:LoadInitiallyAsync(function(_, result) loaded = result end, 1) == 0)
assert(host.wait(10000, function() return loaded ~= nil end) and loaded == 0, "no load")
local hr, basic = taskMgr:GetTaskFromId(id)
assert(hr == 0, tostring(hr))
local task
assert(taskMgr:LoadTaskAsync({basic}, true, {
    ItemLoaded = function(_, _, loadedTask) task = loadedTask end,
    Complete = function() end,
}, 2) == 0)
assert(host.wait(10000, function() return task ~= nil end), "no task load")
local _, extra = task:GetExtra()
local cookieHr, cookie = extra:GetDerivedObject():GetCookie()
assert(cookieHr == 0 and cookie == COOKIE, tostring(cookieHr) .. " " .. tostring(cookie))

local read = 0
for _, name in ipairs({"TaskDb.dat", "TaskDb.dat-journal", "TaskDb.dat-wal", "TaskDb.key"}) do
    local file = io.open(host.storage .. "/" .. name, "rb")
    if file then
        local bytes = file:read("*a")
        file:close()
        read = read + 1
        assert(not bytes:find("cookie-kept-sealed", 1, true), name .. " holds the cookie")
    end
end
assert(read >= 2, "the database and its key file were not read")
