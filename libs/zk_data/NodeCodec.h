// The saved form of a data node, our own and versioned. Little-endian:
//   header: "ZKDN", version u8 (1), flags u8 (bit 0: children included, other
//           bits 0), reserved u16 (0), body length u32 (the bytes after the header)
//   node:   type u8 (0 none, 1 string, 2 int64);
//           string: u32 length in UTF-16 units + the units; int64: 8 bytes;
//           with children: u32 count, then per child u16 key length (>= 1),
//           the key bytes (no NUL) and the child node; keys in strictly
//           ascending byte order (each name once).
// Decoding checks every length against the bytes left and the nesting against
// kMaxDepth, and refuses trailing bytes. Interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "DataNode.h"

namespace zk_data {

constexpr uint8_t kCodecVersion = 1;
constexpr size_t kHeaderSize = 12;

// The saved bytes of a node's tree; ZK_DATA_E_TOO_DEEP for a tree nested too deep.
HRESULT EncodeTree(const CDataNode& root, bool withChildren, std::string* out);
// A new node with the tree the bytes hold, or one of the ZK_DATA_E_* codes.
HRESULT DecodeTree(const uint8_t* bytes, size_t count, os::ComPtr<CDataNode>* out);

}  // namespace zk_data
