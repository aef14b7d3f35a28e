// bt-seed FOLDER [MIB]: generates files of MIB MiB in all (32 by default) and
// their torrent in FOLDER, starts a BitTorrent tracker and a seeder on free
// ports of 127.0.0.1, prints the torrent's path and each file's SHA-256, then
// "ready", and seeds until it is killed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "tests/bt/LoopbackSeeder.h"
#include "tests/bt/LoopbackTracker.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bt-seed FOLDER [MIB]\n");
        return 2;
    }
    const long mib = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 32;
    if (mib < 1 || mib > 65536) {
        std::fprintf(stderr, "bt-seed: MIB is from 1 to 65536\n");
        return 2;
    }
    const int64_t total = int64_t(mib) << 20;
    try {
        te_test::LoopbackTracker tracker;
        if (tracker.Port() == 0) throw std::runtime_error("the tracker cannot listen");
        // Sizes off the piece boundaries, one file in a nested folder.
        const te_test::GeneratedTorrent torrent =
            te_test::MakeGeneratedTorrent(argv[1], tracker.AnnounceUrl(),
                                          {{"a.bin", total / 2 + 7},
                                           {"sub/b.bin", total / 4},
                                           {"sub/deep/c.bin", total - total / 2 - 7 - total / 4}},
                                          te_test::PieceSizeFor(total));
        te_test::LoopbackSeeder seeder(torrent);
        std::printf("torrent %s\n", torrent.torrentPath.c_str());
        std::printf("tracker %s\n", tracker.AnnounceUrl().c_str());
        std::printf("seeder 127.0.0.1:%u\n", unsigned(seeder.Port()));
        for (size_t i = 0; i < torrent.files.size(); ++i)
            std::printf("sha256 %s  %s\n", torrent.sha256[i].c_str(), torrent.files[i].c_str());
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bt-seed: %s\n", error.what());
        return 1;
    }
}
