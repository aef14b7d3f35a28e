-- exit 4 --timeout 60
-- host.quit ends the run at once with its code, even from inside a listener,
-- and the kernel is uninitialised on the way out.
local torvane = _G["Mabrin.Torvane.Torvane"]
torvane:AttachEvent("Initialized", function() host.quit(4) end)
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(2) == 0)
host.wait(30000)
error("still running after quit")
