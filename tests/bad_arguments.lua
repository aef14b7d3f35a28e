-- exit 0 --timeout 60
-- Bad arguments raise an argument error that names the position, never the
-- value; the kernel is not asked.
local torvane = _G["Mabrin.Torvane.Torvane"]
local cases = {
    function() return torvane:InitializeInitially("secret\255") end,
    function() return torvane:InitializeAsync(2^32) end,
    function() return torvane:InitializeAsync(0/0) end,
    function() return torvane:InitializeAsync(1/0) end,
    function() return torvane.IsBusy({}) end,
}
for i, case in ipairs(cases) do
    local ok, message = pcall(case)
    assert(not ok, "case " .. i .. " was accepted")
    assert(message:find("bad argument #"), message)
    assert(not message:find("secret"), message)
end
assert(torvane:InitializeAsync(0, 42, 1) == nil, "a handler that is no function or table")
assert(torvane:GetInitializationInfo() == 1, "the kernel was started")
host.log("refused", #cases)
