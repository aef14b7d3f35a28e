/*
 * Cleans torrent names by working on one component at a time, then rejoins what is left with '/'.
 */
#include "family/bt/torrent/TorrentNames.h"

namespace ZkTorvane {

namespace {

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

}  // namespace

std::u16string SanitizeTorrentComponent(std::u16string_view name) {
    if (name == u"." || name == u"..") return std::u16string();
    std::u16string safe(name);
    for (char16_t& c : safe) {
        if (IsSeparator(c) || c == u':' || c < 0x20 || c == 0x7F) c = u'_';
    }
    return safe;
}

std::u16string SanitizeTorrentPath(std::u16string_view path) {
    // Must come before the split: otherwise the ':' would become '_' and "C:\Windows\x" would give
    // "C_/Windows/x".
    if (path.size() >= 2 && path[1] == u':' &&
        ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')))
        path.remove_prefix(2);
    std::u16string safe;
    size_t begin = 0;
    // The bound includes the size, so "a/" yields one last empty component, which is dropped; end
    // + 1 then passes the size and ends the loop.
    while (begin <= path.size()) {
        size_t end = begin;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        const std::u16string component = SanitizeTorrentComponent(path.substr(begin, end - begin));
        if (!component.empty()) {
            if (!safe.empty()) safe += u'/';
            safe += component;
        }
        begin = end + 1;
    }
    return safe;
}

std::u16string BtDataFolder(const std::u16string& savePath, const std::u16string& name) {
    return name.empty() ? savePath : savePath + name + u'/';
}

}  // namespace ZkTorvane
