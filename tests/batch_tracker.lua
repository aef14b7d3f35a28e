-- exit 0 --timeout 60 --storage @WORK@/storage
-- TrackAsync inside a coroutine, after two items were set called, hands the
-- handler "ItemCalled" twice and "Complete" before it returns 0, and the
-- coroutine's locals are as they were.
local torvane = _G["Mabrin.Torvane.Torvane"]
local done
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(2, function(_, hr) done = hr end, 1) == 0)
assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")

local hr, tracker = torvane:CreateBatchCallbackTracker()
assert(hr == 0 and tracker, "no tracker: " .. tostring(hr))
local _, first = tracker:RegisterItem()
local _, second = tracker:RegisterItem()
assert(first ~= second and first ~= 0 and second ~= 0)
assert(select(1, tracker:GetItemCalledInfo(first)) == 1, "called before SetItemCalled")
assert(tracker:SetItemCalled(first, 10, 11) == 0 and tracker:SetItemCalled(second, 20, 21) == 0)

local heard = {}
local co = coroutine.create(function(a, b)
  local before = {a, b, "kept"}
  local result = tracker:TrackAsync({
    ItemCalled = function(source, cookie, item)
      heard[#heard + 1] = "ItemCalled " .. cookie .. " " .. (item == first and "first" or "second")
    end,
    Complete = function(source, value, cookie)
      heard[#heard + 1] = "Complete " .. value .. " " .. cookie .. " " .. tostring(source)
    end,
  }, 7)
  heard[#heard + 1] = "returned " .. result
  coroutine.yield(before[1], before[2], before[3], a + b)
end)
local ok, x, y, z, sum = coroutine.resume(co, 1, 2)
assert(ok, tostring(x))
assert(x == 1 and y == 2 and z == "kept" and sum == 3, "the coroutine's locals changed")
assert(#heard == 4, table.concat(heard, "; "))
assert(heard[1]:match("^ItemCalled 7 ") and heard[2]:match("^ItemCalled 7 "), heard[1])
assert(heard[1] ~= heard[2], "one item reported twice")
assert(heard[3] == "Complete 0 7 Mabrin.Torvane.BatchCallbackTracker.Class", heard[3])
assert(heard[4] == "returned 0", heard[4])
local info, one, two = tracker:GetItemCalledInfo(second)
assert(info == 0 and one == 20 and two == 21)
host.log(table.concat(heard, "; "))
