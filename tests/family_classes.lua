-- exit 0 --timeout 60 --storage @WORK@/storage --engine-progress 4096,65536
-- The family classes on the real kernel: a torrent made here is parsed and
-- downloaded as a BitTorrent task (its seeding ended by a period of 0, its
-- first file's CID answered once the file is whole); an eD2k link is
-- downloaded the same way; the P2SP extra refuses header and cookie texts
-- with stray line breaks and CID texts that are not 40 digits; a deleted
-- magnet downloader answers nothing.
local SUCCEEDED = 8
local E_INVALIDARG = -2147024809
local ID_NOT_RECEIVED = -2080374766
local torvane = _G["Mabrin.Torvane.Torvane"]
local done
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, r) done = r end, 1) == 0)
assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")
local _, taskMgr = torvane:GetTaskMgr()
local folder = host.tempdir()

local function write(path, bytes)
    local file = assert(io.open(path, "wb"))
    file:write(bytes)
    file:close()
end
local function b(text) return #text .. ":" .. text end
local function isUpperHex(text, length)
    return #text == length and text:match("^[0-9A-F]+$") ~= nil
end
-- Starts the task and waits until it has succeeded.
local function download(task)
    assert(task:Commit() == 0)
    local _, basic = task:GetBasic()
    local started
    assert(basic:StartAsync(function(_, result) started = result end, 2) == 0)
    assert(host.wait(10000, function() return started ~= nil end) and started == 0, "no start")
    assert(host.wait(40000, function() return select(2, basic:GetStatus()) == SUCCEEDED end),
           "no completion: status " .. tostring(select(2, basic:GetStatus())))
end
-- Task, extra and status detail go to their family class and back.
local function checkCasts(task, taskClass, extraClass, detailClass)
    assert(tostring(task) == taskClass, tostring(task))
    local based = task:GetBasedObject()
    assert(tostring(based) == "Mabrin.Torvane.Task.Class")
    assert(tostring(based:GetDerivedObject()) == taskClass)
    local _, extra = task:GetExtra()
    local derivedExtra = extra:GetDerivedObject()
    assert(tostring(derivedExtra) == extraClass, tostring(derivedExtra))
    assert(tostring(derivedExtra:GetBasedObject()) == "Mabrin.Torvane.TaskExtra.Class")
    local _, detail = task:GetStatusDetail()
    local derivedDetail = detail:GetDerivedObject()
    assert(tostring(derivedDetail) == detailClass, tostring(derivedDetail))
    assert(tostring(derivedDetail:GetBasedObject()) == "Mabrin.Torvane.TaskStatusDetail.Class")
    return derivedExtra, derivedDetail
end

-- BitTorrent: the helper, a torrent of two files and its parse.
local hr, bt = torvane:GetBtDownloadHelper()
assert(hr == 0 and tostring(bt) == "Mabrin.Torvane.BtDownloadHelper.Class", tostring(hr))
assert(bt:SetConfigurationFilePath(host.tempdir()) == 0)
assert(bt:SetScheduledSeedingPeriod(0) == 0)
assert(select(2, bt:GetScheduledSeedingPeriod()) == 0)
local seed = folder .. "made.torrent"
write(seed, "d" .. b("announce") .. b("http://127.0.0.1:9/announce") .. b("info") .. "d" ..
                b("files") .. "l" .. "d" .. b("length") .. "i3000e" .. b("path") .. "l" ..
                b("a.bin") .. "ee" .. "d" .. b("length") .. "i5000e" .. b("path") .. "l" ..
                b("b.bin") .. "ee" .. "e" .. b("name") .. b("pack") .. b("piece length") ..
                "i16384e" .. b("pieces") .. b(string.rep("h", 20)) .. "ee")
local parser
hr, parser = bt:CreateSeedFileParser(seed)
assert(hr == 0 and tostring(parser) == "Mabrin.Torvane.BtSeedFileParser.Class", tostring(hr))
assert(parser:GetResult() < 0 and select("#", parser:GetResult()) == 1)
assert(select("#", parser:ParseAsync(42, 1)) == 0, "a number is no handler")
local parsed
assert(parser:ParseAsync(function(source, code, cookie)
    parsed = {tostring(source), code, cookie}
end, 1) == 0)
assert(host.wait(10000, function() return parsed ~= nil end), "no parse completion")
assert(parsed[1] == "Mabrin.Torvane.BtSeedFileParser.Class" and parsed[2] == 0 and parsed[3] == 1)
local info
hr, info = parser:GetResult()
assert(hr == 0 and tostring(info) == "Mabrin.Torvane.BtSeedFileInfo.Class", tostring(hr))
local _, infoId = info:GetInfoId()
assert(isUpperHex(infoId, 40), infoId)
assert(select(2, info:GetTitle()) == "pack")
assert(select(2, info:GetTrackerCount()) == 1)
assert(select(2, info:GetTrackerUrl(0)) == "http://127.0.0.1:9/announce")
assert(select("#", info:GetTrackerUrl(1)) == 1)
local _, files = info:GetFileList()
assert(select(2, files:GetCount()) == 2)
local _, second = files:GetItem(1)
assert(tostring(second) == "Mabrin.Torvane.FileInfo.Class")
assert(select(2, second:GetName()) == "b.bin" and select(2, second:GetSize()) == 5000)
assert(select(2, second:GetIndex()) == 1)
assert(select("#", files:GetItem(2)) == 1)

-- A corrupt torrent: a negative code and no object, whichever step refuses it.
local corrupt = folder .. "corrupt.torrent"
write(corrupt, "d4:infod6:lengthi-5e")
local answer = {bt:CreateSeedFileParser(corrupt)}
if answer[1] >= 0 then
    local end_
    assert(answer[2]:ParseAsync(function(_, code) end_ = code end, 3) == 0)
    assert(host.wait(10000, function() return end_ ~= nil end))
    assert(end_ < 0, tostring(end_))
    answer = {answer[2]:GetResult()}
end
assert(#answer == 1 and answer[1] < 0, tostring(answer[1]))

-- The task, from the parse with an index table and one tracker.
local save = host.tempdir()
local task
hr, task = taskMgr:CreateBtTask(seed, info, save, "pack", {0, 1}, "http://127.0.0.1:9/announce")
assert(hr == 0, tostring(hr))
local btExtra, btDetail = checkCasts(task, "Mabrin.Torvane.Task.BtTask.Class",
                                     "Mabrin.Torvane.Task.BtTaskExtra.Class",
                                     "Mabrin.Torvane.BtTaskStatusDetail.Class")
assert(select(2, btExtra:GetFileCount()) == 2)
assert(select(2, btExtra:GetInfoId()) == infoId)
-- Index lists: negatives, duplicates and 2^31 select only the files there are.
assert(task:SetDownloadFile({-1, 1, 1, 2 ^ 31}) == 0)
local _, selected = task:GetDownloadFile()
assert(#selected == 1 and selected[1] == 1, "selected " .. #selected)
local many = {}
for i = 1, 100000 do many[i] = i - 1 end
assert(task:SetDownloadFile(many) == 0)
assert(#select(2, task:GetDownloadFile()) == 2)
assert(not pcall(task.SetDownloadFile, task, {0, 2 ^ 32}), "beyond 32 bits is an argument error")
assert(not pcall(task.SetTrackerUrl, task, {"http://127.0.0.1:9/a", {}}), "a table is no URL")
local _, trackers = task:GetTrackerUrl()
assert(trackers[1] == "http://127.0.0.1:9/announce", tostring(trackers[1]))
local _, file = btExtra:GetFile(0)
assert(tostring(file) == "Mabrin.Torvane.BtFile.Class")
assert(select(2, file:GetFileName()) == "a.bin" and select(2, file:GetFileSize()) == 3000)
assert(tostring(select(2, file:GetTask())) == "Mabrin.Torvane.Task.BtTask.Class")
assert(select("#", btExtra:GetFile(2)) == 1)
-- No CID before the file is whole: "id not received" and "".
local cidHr, cid = file:GetCid()
assert(cidHr == ID_NOT_RECEIVED and cid == "", tostring(cidHr) .. " " .. tostring(cid))
download(task)
-- Once whole, the engine's CID of the file in upper case: the SHA-1 of the
-- 3000 bytes (zeros) its stand-in wrote as a.bin.
cidHr, cid = file:GetCid()
assert(cidHr == 0 and cid == "790FECB4D723ABEFD9F4E167F19EB7E583AAFE04",
       tostring(cidHr) .. " " .. tostring(cid))
assert(file:IsDownloadFile() == 0)
assert(select(2, btDetail:GetUsingResourceCount()) ~= nil)

-- eD2k: the link's parse, then a task of it downloaded the same way.
local emule
hr, emule = torvane:GetEmuleDownloadHelper()
assert(hr == 0 and tostring(emule) == "Mabrin.Torvane.EmuleDownloadHelper.Class")
local link = "ed2k://|file|clip.avi|20000|00112233445566778899aabbccddeeff|/"
local linkHr, linkInfo = emule:ParseEd2kUrl(link)
assert(linkHr == 0 and tostring(linkInfo) == "Mabrin.Torvane.Ed2kUrlInfo.Class", tostring(linkHr))
assert(select(2, linkInfo:GetFileName()) == "clip.avi")
assert(select(2, linkInfo:GetFileSize()) == 20000)
assert(select(2, linkInfo:GetFileHash()) == "00112233445566778899AABBCCDDEEFF")
local port, portHr = emule:GetKadPort()
assert(portHr == 0 and port >= 0 and port <= 65535, "the port first, then the code")
local emuleTask
hr, emuleTask = taskMgr:CreateEmuleTask(link, "", host.tempdir(), "clip.avi", "")
assert(hr == 0, tostring(hr))
checkCasts(emuleTask, "Mabrin.Torvane.Task.EmuleTask.Class", "Mabrin.Torvane.EmuleTaskExtra.Class",
           "Mabrin.Torvane.EmuleTaskStatusDetail.Class")
assert(select(2, emuleTask:GetEd2kUrl()) == link)
assert(tostring(select(2, emuleTask:GetStatusDetail())) == "Mabrin.Torvane.TaskStatusDetail.Class")
download(emuleTask)

-- P2SP: request headers and cookies with stray line breaks, and CID texts.
local p2spTask
hr, p2spTask = taskMgr:CreateP2spTask("http://127.0.0.1:9/file.bin", "", host.tempdir(),
                                      "file.bin", "")
assert(hr == 0, tostring(hr))
local p2spExtra = checkCasts(p2spTask, "Mabrin.Torvane.Task.P2spTask.Class",
                             "Mabrin.Torvane.P2spTaskExtra.Class",
                             "Mabrin.Torvane.P2spTaskStatusDetail.Class")
assert(p2spExtra:SetOriginRequestHeader("X-A: 1\r\nX-B: 2") == 0)
for _, header in ipairs({"X-A: 1\rX-B: 2", "X-A: 1\nX-B: 2", "X-A: 1\r\n folded"}) do
    assert(p2spExtra:SetOriginRequestHeader(header) == E_INVALIDARG, header)
end
assert(select(2, p2spExtra:GetOriginRequestHeader()) == "X-A: 1\r\nX-B: 2")
assert(p2spExtra:SetCookie("SID=1") == 0)
for _, cookie in ipairs({"SID=2\r", "SID=2\nX: 1", "SID=2\r\n\tmore"}) do
    assert(p2spExtra:SetCookie(cookie) == E_INVALIDARG, cookie)
end
assert(select(2, p2spExtra:GetCookie()) == "SID=1")
local digits = "00112233445566778899aabbccddeeff00112233"
assert(p2spExtra:SetResourceQueryCid(digits .. "f") == 0, "a 41st character is ignored")
assert(select(2, p2spExtra:GetResourceQueryCid()) == digits:upper())
assert(p2spExtra:SetResourceQueryCid(digits:sub(1, 39)) == E_INVALIDARG)
assert(p2spExtra:SetResourceQueryCid(digits:sub(1, 39) .. "g") == E_INVALIDARG)
assert(p2spExtra:SetResourceQueryInfo(digits:sub(2), 10) == E_INVALIDARG)
assert(select(2, p2spExtra:GetResourceQueryCid()) == digits:upper(), "left untouched")

-- The P2SP helper: MakeUrl takes a UrlInfo, not its writable form.
local p2sp
hr, p2sp = torvane:GetP2spDownloadHelper()
assert(hr == 0 and tostring(p2sp) == "Mabrin.Torvane.P2spDownloadHelper.Class")
local _, setting = p2sp:CreateUrlInfoSetting()
assert(tostring(setting) == "Mabrin.Torvane.UrlInfoSetting.Class")
assert(setting:SetSchema("http") == 0 and setting:SetHostName("127.0.0.1") == 0)
assert(setting:SetPath("/a.bin") == 0 and setting:SetPort(8080) == 0)
assert(select(2, setting:GetSchema()) == "http")
assert(not pcall(p2sp.MakeUrl, p2sp, setting), "a setting is refused")
local made, url = p2sp:MakeUrl(setting:GetBasedObject())
assert(made == 0 and url:find("127.0.0.1", 1, true), tostring(made) .. " " .. tostring(url))

-- A magnet downloader deleted twice answers nothing after the first time.
local magnetHr, downloader = bt:CreateMagnetDownloader("magnet:?xt=urn:btih:" .. digits, "")
assert(magnetHr == 0 and tostring(downloader) == "Mabrin.Torvane.BtMagnetDownloader.Class",
       tostring(magnetHr))
assert(downloader:SetProxy(1, bt) == E_INVALIDARG, "a helper is no proxy")
assert(downloader:SetProxy(1, nil) == 0)
assert(select("#", downloader:DeleteSelf()) == 0)
assert(select("#", downloader:DeleteSelf()) == 0)
assert(select("#", downloader:GetStatus()) == 0 and select("#", downloader:Cancel()) == 0)
host.log("family classes done")
