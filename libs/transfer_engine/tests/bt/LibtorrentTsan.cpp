// ThreadSanitizer's reports inside libtorrent-rasterbar: the library is not
// built with it, so the synchronisation of its own threads (its atomics, its
// session's shut-down) is invisible and every hand-over looks like a race.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libtorrent-rasterbar.so\n"
           "deadlock:libtorrent-rasterbar.so\n"
           "mutex:libtorrent-rasterbar.so\n";
}
