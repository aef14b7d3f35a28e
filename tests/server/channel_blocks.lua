-- The channel information of a P2SP task while it downloads from the URL
-- (argument 1) into the folder of argument 2, the file being argument 3
-- bytes: once half of it has arrived, the kernel shows the engine's blocks,
-- each four values (S_OK, begin, end, channel), in order, inside the file and
-- no more than what arrived; past the last one 0x84010003 and three zeros; the
-- origin channel counted the bytes. Logs "blocks N covering B bytes, origin O
-- bytes".
local INDEX_OUT_OF_RANGE = -2080309245
local url, folder, size = host.args[1], host.args[2], tonumber(host.args[3])
local torvane = _G["Mabrin.Torvane.Torvane"]
local done
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) done = r end, 1) == 0)
assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")
local _, taskMgr = torvane:GetTaskMgr()
local hr, task = taskMgr:CreateP2spTask(url, "", folder, "blocks.bin", "")
assert(hr == 0 and task:Commit() == 0, tostring(hr))
local _, basic = task:GetBasic()
local _, detail = task:GetStatusDetail()
local _, extra = task:GetExtra()
assert(extra:TrackChannelInfo(true) >= 0)
local started
assert(basic:StartAsync(function(_, r) started = r end, 2) == 0)
assert(host.wait(10000, function() return started ~= nil end) and started == 0, "no start")
local function received() return select(2, detail:GetTotalReceiveValidSize()) end
assert(host.wait(30000, function() return received() >= size / 2 end), "not downloading")
assert(select(2, basic:GetStatus()) == 5, "the task no longer downloads")

local channelHr, channel = extra:GetChannelInfo()
assert(channelHr == 0 and tostring(channel) == "Mabrin.Torvane.TaskChannelInfo.Class")
local countHr, count = channel:GetBlockCount()
assert(countHr == 0 and count > 0, tostring(countHr) .. " " .. tostring(count))
local covered, lastEnd = 0, 0
for index = 0, count - 1 do
    local item = {channel:GetBlockItem(index)}
    local shown = table.concat({index, tostring(item[1]), tostring(item[2]), tostring(item[3]),
                                tostring(item[4])}, " ")
    assert(#item == 4 and item[1] == 0, shown)
    assert(item[2] >= lastEnd and item[3] > item[2] and item[3] <= size, shown)
    assert(item[4] >= 0 and item[4] <= 4, shown)
    covered, lastEnd = covered + item[3] - item[2], item[3]
end
assert(covered <= received(), covered .. " bytes in blocks, " .. received() .. " received")
local past = {channel:GetBlockItem(count)}
assert(#past == 4 and past[1] == INDEX_OUT_OF_RANGE and past[2] == 0 and past[3] == 0 and
       past[4] == 0, tostring(past[1]))
local sizeHr, origin = channel:GetOriginChannelDownloadSize()
assert(sizeHr == 0 and origin > 0 and origin <= size, tostring(origin))
host.log(string.format("blocks %d covering %.0f bytes, origin %.0f bytes", count, covered, origin))
