-- exit 2 --timeout 1 --storage @WORK@/storage
-- A script that swallows the time-out error in a loop, and a listener that
-- does the same while the kernel uninitialises, still end the run with 2.
local torvane = _G["Mabrin.Torvane.Torvane"]
local function swallow()
    while true do
        pcall(function() while true do end end)
    end
end
local initialized = false
torvane:AttachEvent("Initialized", function() initialized = true end)
torvane:AttachEvent("Uninitializing", swallow)
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(2) == 0)
assert(host.wait(30000, function() return initialized end), "never initialised")
swallow()
