// What a drag from a file manager carries, turned into file names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tk {

// The local file names in a dropped `text/uri-list` (RFC 2483): one entry a
// line, CRLF or LF, '#' lines are comments. `file:` URIs are decoded
// (%XX escapes, an empty or "localhost" host); a line that already is an
// absolute path is taken as it stands, as some toolkits hand over. Anything
// else (a web address, dragged text) is no file and left out.
std::vector<std::string> FilesFromUriList(std::string_view text);

}  // namespace tk
