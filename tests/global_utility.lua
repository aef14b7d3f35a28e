-- exit 0 --timeout 60 --storage @WORK@/storage --engine-progress 1024,65536
-- The kernel's utility services through the global object: the task kinds of
-- URLs; private links made, recognised and parsed back, a link of code page
-- 936 text giving its URL back as UTF-8 with code page 936; the peer id; the
-- system proxies; a storage transaction; a file check of a list with an empty
-- text; and the CID store, whose ids must be 40 hexadecimal digits.
local torvane = _G["Mabrin.Torvane.Torvane"]
local E_INVALIDARG = -2147024809
local done
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, hr) done = hr end, 1) == 0)
assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")

local function answer(name, ...)
  local got = {torvane[name](torvane, ...)}
  assert(got[1] == 0, name .. " answered " .. tostring(got[1]))
  return unpack(got, 2)
end
assert(answer("GetTaskTypeFromUrl", "http://127.0.0.1/a.bin") == 1)
assert(answer("GetTaskTypeFromUrl", "magnet:?xt=urn:btih:" .. string.rep("a", 40)) == 2)
assert(answer("GetTaskTypeFromUrl", "ed2k://|file|a.bin|10|" .. string.rep("0", 32) .. "|/") == 3)

-- Private links.
local url = "http://127.0.0.1/\228\184\173.bin"
local link = answer("MakeValdrunPrivateUrl", url)
assert(link:match("^valdrun://"), link)
assert(torvane:IsValdrunPrivateUrl(link) == 0)
assert(torvane:IsValdrunPrivateUrl("http://127.0.0.1/") == 1)
local back, codePage = answer("ParseValdrunPrivateUrl", link)
assert(back == url and codePage == 65001, back .. " " .. codePage)
local function base64(bytes)
  local digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
  local out = {}
  for i = 1, #bytes, 3 do
    local a, b, c = bytes:byte(i, i + 2)
    local n = a * 65536 + (b or 0) * 256 + (c or 0)
    for k = 3, 0, -1 do
      local index = math.floor(n / 64 ^ k) % 64
      out[#out + 1] = digits:sub(index + 1, index + 1)
    end
    if not c then out[#out] = "=" end
    if not b then out[#out - 1] = "=" end
  end
  return table.concat(out)
end
-- "中" is D6 D0 in code page 936.
local gbkLink = "valdrun://" .. base64("AAhttp://127.0.0.1/\214\208.binZZ")
assert(torvane:IsValdrunPrivateUrl(gbkLink) == 0)
back, codePage = answer("ParseValdrunPrivateUrl", gbkLink)
assert(back == url and codePage == 936, back .. " " .. codePage)

-- The peer id, the system proxies.
local peerId = answer("GetPeerId")
assert(#peerId == 16, peerId)
local proxies = {torvane:ReadIeProxy()}
assert(proxies[1] == 0 and #proxies <= 4)
for i = 2, #proxies do assert(tostring(proxies[i]) == "Mabrin.Torvane.ProxyInfo.Class") end

-- A storage transaction.
local transaction = answer("CreateStorageTransaction")
assert(transaction:IsBegun() == 1 and transaction:Begin() == 0 and transaction:IsBegun() == 0)
assert(transaction:Commit() == 0 and transaction:IsBegun() == 1)

-- A file check: the empty text is no path; the file there is listed.
local folder = host.tempdir()
local f = assert(io.open(folder .. "here", "wb"))
f:write("x")
f:close()
assert(torvane:CreateFileExistenceChecker({}) == E_INVALIDARG)
assert(torvane:CreateFileExistenceChecker("") == E_INVALIDARG)
local checker = answer("CreateFileExistenceChecker", {folder .. "here", "", folder .. "gone"})
local heard
assert(checker:CheckAsync(function(source, result, cookie)
  heard = {tostring(source), result, cookie}
end, 3) == 0)
assert(host.wait(10000, function() return heard end), "the check never completed")
assert(heard[1] == "Mabrin.Torvane.FileExistenceChecker.Class" and heard[2] == 0 and heard[3] == 3)
local hr, list = checker:GetExistingFileList()
assert(hr == 0 and tostring(list) == "Mabrin.Torvane.FileInfoList.Class")

-- The CID store: 40 digits, upper or lower case; anything else is refused.
local cid = string.rep("0123456789abcdef", 3):sub(1, 40)
assert(torvane:SaveFileInfoToCidStore(folder .. "here", 2^40, cid, cid:upper(), 0) == 0)
for _, bad in ipairs({cid:sub(2), cid .. "0", cid:sub(3), "g" .. cid:sub(2)}) do
  assert(torvane:SaveFileInfoToCidStore(folder .. "here", 1, bad, cid, 0) == E_INVALIDARG, bad)
end
assert(torvane:DeleteFileInfoFromCidStoreByCid(cid) == 0)
assert(torvane:DeleteFileInfoFromCidStoreByGcid(cid .. "zz") == 0)
assert(select("#", torvane:DeleteFileInfoFromCidStoreByGcid(cid:sub(2))) == 0)
assert(torvane:DeleteFileInfoFromCidStoreByCid("x" .. cid:sub(2)) == E_INVALIDARG)
assert(torvane:DeleteFileInfoFromCidStoreByPath(folder .. "here") == 0)
host.log("utility services answered")
