-- exit 0 --timeout 60 --storage @WORK@/storage --engine-progress 4096,65536
-- examples/torrent.lua on the stand-in: a torrent of two files in folders of
-- their own, made here, is downloaded, and the example ends after its seeding.
local function b(text) return #text .. ":" .. text end
local seed = host.tempdir() .. "pack.torrent"
local file = assert(io.open(seed, "wb"))
file:write("d" .. b("announce") .. b("http://127.0.0.1:9/announce") .. b("info") .. "d" ..
           b("files") .. "l" .. "d" .. b("length") .. "i3000e" .. b("path") .. "l" .. b("a.bin") ..
           "ee" .. "d" .. b("length") .. "i5000e" .. b("path") .. "l" .. b("sub") .. b("b.bin") ..
           "ee" .. "e" .. b("name") .. b("pack") .. b("piece length") .. "i16384e" ..
           b("pieces") .. b(string.rep("h", 20)) .. "ee")
file:close()
local here = debug.getinfo(1, "S").source:match("^@(.*/)tests/[^/]*$")
host.args = {seed, host.tempdir()}
dofile(here .. "examples/torrent.lua")
