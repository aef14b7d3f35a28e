-- exit 0 --timeout 60 --storage @WORK@/storage --engine-progress 1024,65536
-- The kernel starts up in both halves, tells the start-up's handler, fires
-- Initialized and reports where its task database is.
local torvane = _G["Mabrin.Torvane.Torvane"]
local heard = {}
local hr, cookie = torvane:AttachEvent("Initialized", function(kernel)
    heard[#heard + 1] = "Initialized " .. tostring(kernel)
end)
assert(hr == 0 and cookie == 16777216, "attach: " .. tostring(hr))
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(kernel, result, c)
    heard[#heard + 1] = "Complete " .. result .. " " .. c
end, 7) == 0)
assert(host.wait(30000, function() return #heard == 2 end), "no start-up heard")
assert(heard[1] == "Complete 0 7", heard[1])
assert(heard[2] == "Initialized Mabrin.Torvane.Torvane.Class", heard[2])
local info, flags = torvane:GetInitializationInfo()
assert(info == 0 and flags == 0)
local path_hr, path = torvane:GetStoragePath()
assert(path_hr == 0 and path == host.storage, tostring(path))
assert(torvane:DetachEvent(cookie) == 0)
assert(torvane:DetachEvent(cookie) == nil)
host.log("initialized in", path)
