// Deletes that cannot leave a folder: the folder is opened as named, and every
// component below it is opened through the descriptor of the one above without
// following a link. A link anywhere below the folder, there before the call or put
// there while it runs, refuses the delete instead of leading it elsewhere; a final
// component that is a link is removed itself, never what it names. Anything else
// that is not a folder on the way holds nothing: the path is gone. Any thread.
#pragma once

#include <string_view>

namespace os {

enum class BelowFolder {
    kGone,     // nothing is at the path afterwards
    kPresent,  // something stays there (or the folder could not be read)
    kRefused,  // a component below the folder is a link, or relative is unusable
};

// relative: components separated by '/' (no "..", not absolute, not empty).
// remove false only reports. A folder at the path is never deleted (kPresent).
// Sets the last error when something stays or is refused.
BelowFolder DeleteFileBelow(std::u16string_view folder, std::u16string_view relative, bool remove);

// Empties the folder at folder/relative: deletes every file whose name mayDelete
// accepts and every subfolder that empties; a subfolder that keeps something stays
// and the walk goes on past it, while the first other entry or link stops the
// walk. The folder itself goes too when removeTop is set. kGone when the tree is gone
// (or, without removeTop, emptied), also when there was none or a file is in its
// place; kRefused as above, also for a link in place of the folder; kPresent when
// something stays, also when the folder could not be read to its end.
BelowFolder RemoveTreeBelow(std::u16string_view folder, std::u16string_view relative,
                            bool removeTop, bool (*mayDelete)(std::u16string_view name));

}  // namespace os
