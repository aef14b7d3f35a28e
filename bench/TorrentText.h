// Torrent texts for the benchmarks: one album of many files, each file i of
// 1000 + i bytes, with the piece hashes their total length asks for.
#pragma once

#include <cstdint>
#include <string>

namespace zk::bench {

// One bencoded byte string. Appended piece by piece: g++ 12 misreads chains of
// string + in release builds.
inline void AppendBencodedText(std::string* out, const std::string& text) {
    out->append(std::to_string(text.size())).append(":").append(text);
}

// A multi-file torrent of files; appendPath(out, i) appends the bencoded path
// components of file i.
template <class AppendPath>
std::string AlbumTorrent(uint32_t files, AppendPath appendPath) {
    const auto S = AppendBencodedText;
    std::string t = "d";
    S(&t, "announce");
    S(&t, "http://tracker/announce");
    S(&t, "info");
    t += "d";
    S(&t, "files");
    t += "l";
    uint64_t total = 0;
    for (uint32_t i = 0; i < files; ++i) {
        t += "d";
        S(&t, "length");
        t.append("i").append(std::to_string(1000 + i)).append("e");
        total += 1000 + i;
        S(&t, "path");
        t += "l";
        appendPath(&t, i);
        t += "ee";
    }
    t += "e";
    S(&t, "name");
    S(&t, "Album");
    S(&t, "piece length");
    t += "i16384e";
    S(&t, "pieces");
    S(&t, std::string(20 * ((total + 16383) / 16384), 'h'));
    t += "ee";
    return t;
}

}  // namespace zk::bench
