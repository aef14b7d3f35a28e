-- exit 0 --timeout 60 --storage @WORK@/storage --key-file @KEY@
-- SetUserInfo deciphers the name and the id under the key derived from the
-- runner's key file: good ciphertext, an empty argument and an enciphered
-- empty text pass; bad padding and lengths of 15 or 17 bytes are refused with
-- GetUserInfo unchanged.
local torvane = _G["Mabrin.Torvane.Torvane"]
local E_INVALIDARG = -2147024809
local function bytes(hex)
  return (hex:gsub("..", function(pair) return string.char(tonumber(pair, 16)) end))
end
-- AES-128-ECB under the user-info key of the runner's key file.
local alice = bytes("f12a9a6a0fecaf62a749f29c203def2e")
local id = bytes("47e27e9d614f065511a55c99400e793b")
local emptyText = bytes("7b25c6ab7b8136858b80bbf5fa653397")
local lastByteZero = bytes("493579303fd38fb74d0a0b36af70c67f")
local lastByte17 = bytes("3cba9771a9e0cfdb88664ddea77329b9")

local done
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(2, function(_, hr) done = hr end, 1) == 0)
assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")

local function user()
  local hr, name, userId = torvane:GetUserInfo()
  assert(hr == 0, "GetUserInfo answered " .. hr)
  return name .. "/" .. userId
end
assert(torvane:SetUserInfo(alice, id, "pw") == 0)
assert(user() == "alice/10086", user())
for what, bad in pairs({["last byte 0"] = lastByteZero, ["last byte 17"] = lastByte17,
                        ["15 bytes"] = alice:sub(1, 15), ["17 bytes"] = alice .. "x"}) do
  assert(torvane:SetUserInfo(bad, id, "pw") == E_INVALIDARG, what)
  assert(torvane:SetUserInfo(alice, bad, "pw") == E_INVALIDARG, what)
  assert(user() == "alice/10086", what .. " changed the user: " .. user())
end
assert(torvane:SetUserInfo(emptyText, id, "pw") == 0)
assert(user() == "/10086", user())
assert(torvane:SetUserInfo("", "", "") == 0)
assert(user() == "/", user())
host.log("user info deciphered")
