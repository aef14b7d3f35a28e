-- exit 0 --timeout 60 --storage @WORK@/storage
-- A userdata whose metatable a script filled in with a kernel class's name is
-- no kernel object: a method called on it answers nothing, and as an object
-- argument it raises the argument error before the kernel is asked.
local torvane = _G["Mabrin.Torvane.Torvane"]
local done
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) done = r end, 1) == 0)
assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")
local hr, taskMgr = torvane:GetTaskMgr()
local task
hr, task = taskMgr:CreateP2spTask("http://files.example.com/a/b.bin", "", host.tempdir(), "b.bin", "")
assert(hr == 0)

-- A proxy naming the class itself, and a file handle whose metatable (kept in
-- the registry under its own name) names the class as its parent.
local proxy = newproxy(true)
getmetatable(proxy).__zk_class = "Mabrin.Torvane.Task.Class"
local file = getmetatable(io.stdout)
file.__zk_class = "FILE*"
file.__zk_parent = "Mabrin.Torvane.Task.Class"
for _, forged in ipairs({proxy, io.stdout}) do
    assert(select("#", task.GetName(forged)) == 0)
    assert(select("#", task.GetDerivedObject(forged)) == 0)
    local ok, message = pcall(taskMgr.CreateDuplicatedTask, taskMgr, forged)
    assert(not ok and message:find("bad argument #2"), tostring(message))
end
local basic = newproxy(true)
getmetatable(basic).__zk_class = "Mabrin.Torvane.TaskBasic.Class"
local ok, message = pcall(taskMgr.DestroyTaskAsync, taskMgr, {basic}, 0)
assert(not ok and message:find("bad argument #2"), tostring(message))

local nameHr, name = task:GetName()
assert(nameHr == 0 and name == "b.bin")
