// The socket-connect data a script carries from one task extra to another,
// as two opaque handles (light userdata): a record and a byte block, both
// copies the binding owns. The table knows every live handle and the length
// of each block, so a forged, released or mismatched handle is refused before
// any memory behind it is read; each handle is freed once, by its release or
// with the table at shut-down. Interface thread, asserted.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/sync/ThreadChecker.h"
#include "transfer_engine.h"

namespace ZkTorvane {

class CSocketConnectHandles {
public:
    CSocketConnectHandles() = default;
    CSocketConnectHandles(const CSocketConnectHandles&) = delete;
    CSocketConnectHandles& operator=(const CSocketConnectHandles&) = delete;

    // The table of the process.
    static CSocketConnectHandles& Instance();

    // A new record handle holding a copy of record.
    void* AddRecord(const te_socket_connect_record& record);
    // A new block handle holding a copy of the size bytes (none for size 0).
    void* AddBlock(const uint8_t* bytes, uint32_t size);

    // The record of a live record handle; null for any other value.
    const te_socket_connect_record* Record(const void* handle) const;
    // True with *pBytes set when handle is a live block handle of exactly size
    // bytes (*pBytes may then be null only for size 0); false otherwise.
    bool Block(const void* handle, uint32_t size, const uint8_t** pBytes) const;
    bool IsBlock(const void* handle) const;

    // Frees a live handle of either kind: true; false for any other value.
    bool Release(const void* handle);
    // The live handles, records and blocks together.
    size_t Count() const;

private:
    os::ThreadChecker m_thread;
    std::map<const void*, std::unique_ptr<te_socket_connect_record>> m_records;
    // A block handle is its heap cell, whose vector holds the bytes.
    std::map<const void*, std::unique_ptr<std::vector<uint8_t>>> m_blocks;
};

}  // namespace ZkTorvane
