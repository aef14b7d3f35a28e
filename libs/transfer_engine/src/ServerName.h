// The name a server gives the file it sends: Content-Disposition's filename*
// (RFC 8187, UTF-8 or ISO-8859-1) or filename, else the last path component
// of the URL that answered (after redirects), percent-decoded. Whatever the
// server wrote, the name is cut to one component: its last piece after any
// '/' or '\', without control characters; "", "." and ".." give no name.
// Any thread.
#pragma once

#include <string>
#include <string_view>

namespace te {

// The name in a Content-Disposition value; empty when it names none.
std::string NameFromContentDisposition(std::string_view value);
// The last path component of url before "?" or "#"; empty when there is none.
std::string NameFromUrl(std::string_view url);
// The one component a name from outside may be, or empty.
std::string CutToOneComponent(std::string_view name);

}  // namespace te
