-- exit 5 --timeout 60 --storage @WORK@/storage
-- A listener that ends the run while the kernel uninitialises on the way out
-- ends it with its own code, once, without shutting the kernel down again.
local torvane = _G["Mabrin.Torvane.Torvane"]
local heard = 0
-- A second Uninitializing would end with a higher code.
torvane:AttachEvent("Uninitializing", function()
    heard = heard + 1
    host.quit(4 + heard)
end)
local initialized = false
torvane:AttachEvent("Initialized", function() initialized = true end)
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(2) == 0)
assert(host.wait(30000, function() return initialized end), "never initialised")
host.quit(0)
