/*
 * Turns deletion modes and folder trees into calls of the platform's below-folder deletes and maps
 * their outcome to 1, 0 or kDeleteRefused. The tree delete passes IsThumbsDb along as the test for
 * files that may go.
 */
#include "foundation/FileDeletion.h"

#include "platform/file/DeleteBelow.h"

namespace zk::win32 {

namespace {

bool IsThumbsDb(std::u16string_view name) {
    static constexpr char16_t kThumbs[] = u"thumbs.db";
    if (name.size() != sizeof(kThumbs) / sizeof(char16_t) - 1) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char16_t c = name[i];
        // Folds only ASCII letters, so the match does not depend on a locale.
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        if (c != kThumbs[i]) return false;
    }
    return true;
}

int Answer(os::BelowFolder outcome) {
    switch (outcome) {
        case os::BelowFolder::kGone:
            return 1;
        case os::BelowFolder::kPresent:
            return 0;
        case os::BelowFolder::kRefused:
            break;
    }
    // Reached through the break, and also by a value outside the enumerators.
    return kDeleteRefused;
}

}  // namespace

int DeleteFileBelow(const std::u16string& folder, const std::u16string& relative, int mode) {
    // Answers before the path is looked at, so even an unusable one gives 1. Mode 2 goes on with
    // deletion switched off and only reports.
    if (mode == kDeleteNothing) return 1;
    return Answer(os::DeleteFileBelow(folder, relative, DeletesInMode(mode)));
}

int DeleteDirectoryTree(const std::u16string& folder, const std::u16string& relative,
                        bool removeFolder) {
    return Answer(os::RemoveTreeBelow(folder, relative, removeFolder, IsThumbsDb));
}

}  // namespace zk::win32
