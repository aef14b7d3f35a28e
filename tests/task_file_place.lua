-- exit 0 --timeout 60 --storage @WORK@/storage --engine-progress 1024,4096
-- A download whose data files would land on files it did not make fails and
-- leaves them as they were; deleting it with its files (mode 1) leaves them too:
-- the user's own partial file (P2SP and eD2k), and a stopped task's pair, which
-- that task then finishes.
local torvane = _G["Mabrin.Torvane.Torvane"]
local started
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) started = r end, 1) == 0)
assert(host.wait(30000, function() return started ~= nil end) and started == 0, "no start-up")
local _, taskMgr = torvane:GetTaskMgr()
local folder = host.tempdir()

local function read(name)
    local f = io.open(folder .. "/" .. name, "rb")
    if not f then return nil end
    local text = f:read("*a")
    f:close()
    return text
end
local function make(url, name)
    local hr, task = taskMgr:CreateP2spTask(url, "", folder, name, "")
    assert(hr == 0, tostring(hr))
    assert(task:Commit() == 0)
    return select(2, task:GetBasic())
end
local function status(basic) return select(2, basic:GetStatus()) end
local function runTo(basic, wanted)
    assert(basic:StartAsync() == 0)
    assert(host.wait(10000, function() return status(basic) == wanted end),
           "status " .. status(basic) .. ", not " .. wanted)
end
local function destroyWithFiles(basic)
    local result, done
    local handler = {ItemDestroyed = function(_, _, r) result = r end,
                     Complete = function(_, r) done = r end}
    assert(taskMgr:DestroyTaskAsync({basic}, 1, handler, 1) == 0)
    assert(host.wait(10000, function() return done ~= nil end), "no completion")
    assert(result == 0 and done == 0, "deletion " .. tostring(result))
end

local userFile = assert(io.open(folder .. "/mine.bin.vd", "wb"))
userFile:write("the user's")
userFile:close()
local refused = make("http://files.example.com/mine.bin", "mine.bin")
runTo(refused, 9)
assert(read("mine.bin.vd") == "the user's", "the user's file was rewritten")
destroyWithFiles(refused)
assert(read("mine.bin.vd") == "the user's", "the user's file was deleted")

-- The same for an eD2k download.
userFile = assert(io.open(folder .. "/mine.avi.emule.vd", "wb"))
userFile:write("the user's")
userFile:close()
local hr, emule = taskMgr:CreateEmuleTask(
    "ed2k://|file|mine.avi|4096|00112233445566778899AABBCCDDEEFF|/", "", folder, "mine.avi", "")
assert(hr == 0, tostring(hr))
assert(emule:Commit() == 0)
local refusedEmule = select(2, emule:GetBasic())
runTo(refusedEmule, 9)
destroyWithFiles(refusedEmule)
assert(read("mine.avi.emule.vd") == "the user's", "the user's eD2k file was deleted")

local first = make("http://one.example.com/same.bin", "same.bin")
runTo(first, 5)
local stopHr = first:StopAsync()
assert(stopHr == 0 or stopHr == 1, tostring(stopHr))
assert(host.wait(10000, function() return status(first) == 7 end), "never stopped")
local pair = read("same.bin.vd.cfg")
assert(pair and pair:find("one.example.com", 1, true), "no pair of the first task")
local second = make("http://two.example.com/same.bin", "same.bin")
runTo(second, 9)
destroyWithFiles(second)
assert(read("same.bin.vd.cfg") == pair, "the first task's pair changed or went")
runTo(first, 8)
assert(read("same.bin") ~= nil, "the first task did not finish its file")
host.quit(0)
