-- exit 0 --timeout 60 --storage @WORK@/storage --engine-progress 1024,65536
-- A proxy verification of a ProxyInfoSetting completes once, with the
-- verifier, the check's code and the cookie; Cancel answers 0.
local torvane = _G["Mabrin.Torvane.Torvane"]
local E_PENDING = -2147483638
local done
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(0, function(_, hr) done = hr end, 1) == 0)
assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")

local _, setting = torvane:CreateProxyInfoSetting()
assert(setting:SetProxyType(2) == 0 and setting:SetServer("127.0.0.1") == 0)
assert(setting:SetPort(3128) == 0)
local hr, verifier = torvane:CreateProxyVerifier(setting)
assert(hr == 0 and verifier, "no verifier: " .. tostring(hr))
local heard = {}
hr = verifier:VerifyAsync(function(source, result, cookie)
  heard[#heard + 1] = {tostring(source), result, cookie}
end, 5)
assert(hr == E_PENDING or hr == 0, "VerifyAsync answered " .. hr)
assert(host.wait(40000, function() return #heard > 0 end), "the check never completed")
host.wait(200)
assert(#heard == 1, #heard .. " completions")
assert(heard[1][1] == "Mabrin.Torvane.ProxyVerifier.Class" and heard[1][3] == 5, heard[1][1])
assert(verifier:Cancel() == 0)
host.log("proxy verified", heard[1][2])
