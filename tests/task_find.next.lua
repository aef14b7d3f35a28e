-- exit 0 --timeout 60 --storage @WORK@/storage
-- Second run: once the start-up list is in, FindTaskAsync finds the P2SP task
-- by its URL in another letter case, the BitTorrent task by its info hash and
-- the eD2k task by its file hash (hexadecimal keys), each heard as
-- "ItemFound" (TaskMgr, cookie, Task, key, key index) and then "Complete"
-- (TaskMgr, 0, cookie); a key of no task completes with 1.
local torvane = _G["Mabrin.Torvane.Torvane"]
local input = assert(io.open("first_run_ids"))
local p2spId, emuleId = input:read("*a"):match("(%d+) (%d+)")
input:close()
local btId = "4398046511107"
local started
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) started = r end, 1) == 0)
assert(host.wait(30000, function() return started ~= nil end) and started == 0, "no start-up")
local _, taskMgr = torvane:GetTaskMgr()
local loaded
assert(taskMgr:LoadInitiallyAsync(function(_, r) loaded = r end, 1) == 0)
assert(host.wait(10000, function() return loaded ~= nil end) and loaded == 0, "no start-up list")

-- The search's reports, each as "name source cookie ..." text.
local function find(kind, keys, cookie)
    local heard = {}
    local handler = {
        ItemFound = function(source, c, task, key, index)
            local id = select(2, select(2, task:GetBasic()):GetId())
            heard[#heard + 1] = table.concat({"ItemFound", tostring(source), c,
                                              string.format("%.0f", id), key, index}, " ")
        end,
        Complete = function(source, result, c)
            heard[#heard + 1] = table.concat({"Complete", tostring(source), result, c}, " ")
        end,
    }
    assert(taskMgr:FindTaskAsync(kind, keys, 0, handler, cookie) == 0)
    assert(host.wait(10000, function()
        return #heard > 0 and heard[#heard]:sub(1, 8) == "Complete"
    end), "no completion")
    return table.concat(heard, "; ")
end
local source = "Mabrin.Torvane.TaskMgr.Class"
local function expect(got, wanted) assert(got == wanted, "\n got: " .. got .. "\nwanted: " .. wanted) end

expect(find(0, {"HTTP://FILES.EXAMPLE.COM/find/Album.zip"}, 3),
       "ItemFound " .. source .. " 3 " .. p2spId .. " http://files.example.com/find/album.zip 0; " ..
       "Complete " .. source .. " 0 3")
expect(find(1, {"FF", "0102030405060708090a0b0c0d0e0f1011121314"}, 4),
       "ItemFound " .. source .. " 4 " .. btId .. " 0102030405060708090A0B0C0D0E0F1011121314 1; " ..
       "Complete " .. source .. " 0 4")
expect(find(2, {"00112233445566778899AABBCCDDEEFF"}, 5),
       "ItemFound " .. source .. " 5 " .. emuleId .. " 00112233445566778899AABBCCDDEEFF 0; " ..
       "Complete " .. source .. " 0 5")
expect(find(0, {"http://files.example.com/find/other.zip"}, 6), "Complete " .. source .. " 1 6")
host.log("found", p2spId, btId, emuleId)
