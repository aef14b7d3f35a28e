-- exit 0 --timeout 60 --storage @WORK@/storage --engine-progress 1024,65536
-- A batch copy of three files, one missing: the missing one stops the job
-- with "ErrorOccured", its error read with GetErrorInfo (five values), the
-- script skips it with SetControl, and "Complete" follows with the copied
-- bytes equal to the total.
local torvane = _G["Mabrin.Torvane.Torvane"]
local done
assert(torvane:InitializeInitially(host.storage) == 0)
assert(torvane:InitializeAsync(2, function(_, hr) done = hr end, 1) == 0)
assert(host.wait(30000, function() return done ~= nil end) and done == 0, "no start-up")

local from, to = host.tempdir(), host.tempdir()
local sizes = {a = 3000, c = 70000}
for name, size in pairs(sizes) do
  local f = assert(io.open(from .. name, "wb"))
  f:write(string.rep(name, size))
  f:close()
end
local hr, batch = torvane:CreateBatchFileAsyncOperator(0)
assert(hr == 0 and batch, "no operator: " .. tostring(hr))
for _, name in ipairs({"a", "b", "c"}) do
  assert(batch:AddFile(from .. name, to .. name) == 0, name)
end
local heard, errorInfo, completed = {}, nil, nil
assert(batch:DoOperationAsync({
  Complete = function(source, result, cookie)
    heard[#heard + 1] = "Complete"
    completed = {result, cookie, tostring(source)}
  end,
  ErrorOccured = function(source, cookie)
    heard[#heard + 1] = "ErrorOccured"
    errorInfo = {source:GetErrorInfo()}
    errorInfo.cookie = cookie
    assert(source:SetControl(0) == 0)
  end,
}, 42) == 0)
assert(host.wait(30000, function() return completed ~= nil end), "no completion")
assert(heard[#heard] == "Complete", table.concat(heard, " "))
local errors = 0
for _, name in ipairs(heard) do errors = errors + (name == "ErrorOccured" and 1 or 0) end
assert(errors == 1, table.concat(heard, " "))
assert(#errorInfo == 5, "GetErrorInfo gave " .. #errorInfo .. " values")
assert(errorInfo[1] == 0 and errorInfo[2] ~= 0, "error " .. tostring(errorInfo[2]))
assert(errorInfo[3] == from .. "b" and errorInfo[4] == to .. "b", tostring(errorInfo[3]))
assert(errorInfo.cookie == 42)
assert(completed[1] == 0 and completed[2] == 42, tostring(completed[1]))
assert(completed[3] == "Mabrin.Torvane.BatchFileAsyncOperator.Class", completed[3])
local _, total = batch:GetTotalFileSize()
local _, complete = batch:GetCompleteFileSize()
assert(total == sizes.a + sizes.c and complete == total, total .. " " .. complete)
for name, size in pairs(sizes) do
  local f = assert(io.open(to .. name, "rb"), "no copy of " .. name)
  assert(#f:read("*a") == size)
  f:close()
end
assert(io.open(to .. "b", "rb") == nil)
host.log("batch copied", total)
