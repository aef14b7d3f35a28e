-- exit 0 --timeout 60 --storage @WORK@/storage
-- Without --key-file the kernel keeps its key beside the task database, though
-- the caller's environment names a key file (set by this test's runner).
assert((os.getenv("TORVANE_KEY_FILE") or "") == "", "an inherited key file reached the kernel")
local torvane = _G["Mabrin.Torvane.Torvane"]
local initialized = false
torvane:AttachEvent("Initialized", function() initialized = true end)
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(2) == 0)
assert(host.wait(30000, function() return initialized end), "never initialised")
assert(io.open(host.storage .. "TaskDb.key", "rb"), "no key beside the task database")
