// Telling the task family a URL or an importing file belongs to: the URL
// through the engine's parsers (a private link decoded first), the file by its
// name alone. Interface thread (the engine calls).
#pragma once

#include <cstdint>

#include "platform/base/Result.h"

namespace ZkTorvane {

// *pType = kTaskTypeP2sp for a URL the engine parses with a scheme it
// supports, kTaskTypeEmule for an eD2k link, kTaskTypeBt for a magnet link:
// S_OK. *pType = 0 and E_FAIL for anything else, a private link that decodes
// to nothing included. E_INVALIDARG for a null argument.
[[nodiscard]] HRESULT GetTaskTypeFromUrl(const char16_t* url, uint32_t* pType);

// *pType from the file name's extensions (any case): ".vd" after ".bt" is
// BitTorrent, after ".emule" eD2k, else P2SP; ".cfg" after ".vd" P2SP; ".bc!"
// BitTorrent; ".part" eD2k: S_OK. *pType = 0 and E_FAIL for any other name.
// E_INVALIDARG for a null argument.
[[nodiscard]] HRESULT GetTaskTypeFromImportingFile(const char16_t* path, uint32_t* pType);

}  // namespace ZkTorvane
