-- exit 0 --timeout 60 --storage @WORK@/storage
-- First run of the search by key: a P2SP and an eD2k task are committed and
-- their ids left for the second run (task_find.next.lua); task_find.sql adds a
-- BitTorrent task in between, which no script can make without a torrent.
local torvane = _G["Mabrin.Torvane.Torvane"]
local started
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) started = r end, 1) == 0)
assert(host.wait(30000, function() return started ~= nil end) and started == 0, "no start-up")
local _, taskMgr = torvane:GetTaskMgr()

local folder = host.tempdir()
local hr, p2sp = taskMgr:CreateP2spTask("http://files.example.com/find/album.zip", "", folder,
                                        "album.zip", "")
assert(hr == 0, tostring(hr))
assert(p2sp:Commit() == 0)
local emuleHr, emule = taskMgr:CreateEmuleTask(
    "ed2k://|file|song.mp3|4096|00112233445566778899AABBCCDDEEFF|/", "", folder, "song.mp3", "")
assert(emuleHr == 0, tostring(emuleHr))
assert(emule:Commit() == 0)
assert(host.wait(10000, function() return torvane:IsBusy() == 1 end), "the commits never ended")
local function id(task) return string.format("%.0f", select(2, select(2, task:GetBasic()):GetId())) end
local out = assert(io.open("first_run_ids", "w"))
out:write(id(p2sp), " ", id(emule))
out:close()
