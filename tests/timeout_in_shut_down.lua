-- exit 2 --timeout 1 --storage @WORK@/storage
-- The time-out unwinds a computing script, and the shut-down that follows
-- still interrupts a listener that loops while the kernel uninitialises.
local torvane = _G["Mabrin.Torvane.Torvane"]
local initialized = false
torvane:AttachEvent("Initialized", function() initialized = true end)
torvane:AttachEvent("Uninitializing", function()
    while true do end
end)
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(2) == 0)
assert(host.wait(30000, function() return initialized end), "never initialised")
while true do end
