/*
 * Keeps copies of socket-connect records and byte blocks for the process and hands out their heap
 * addresses as handles. A handle is only a map key until it is found, so an unknown value is never
 * dereferenced. The maps have no lock; their operations assert the thread instead.
 */
#include "script/task/SocketConnectHandles.h"

namespace ZkTorvane {

CSocketConnectHandles& CSocketConnectHandles::Instance() {
    // Never destroyed before the process ends: the handles left go with it.
    static CSocketConnectHandles table;
    return table;
}

void* CSocketConnectHandles::AddRecord(const te_socket_connect_record& record) {
    ZK_ASSERT_THREAD(m_thread);
    auto copy = std::make_unique<te_socket_connect_record>(record);
    // Moving the unique_ptr into the map leaves the object where it is, so this address stays
    // valid as the key.
    void* handle = copy.get();
    m_records.emplace(handle, std::move(copy));
    return handle;
}

void* CSocketConnectHandles::AddBlock(const uint8_t* bytes, uint32_t size) {
    ZK_ASSERT_THREAD(m_thread);
    // Null bytes give an empty block whatever size says. The handle is the vector's own address,
    // so even empty blocks get distinct ones.
    auto copy = std::make_unique<std::vector<uint8_t>>(bytes, bytes + (bytes ? size : 0));
    void* handle = copy.get();
    m_blocks.emplace(handle, std::move(copy));
    return handle;
}

const te_socket_connect_record* CSocketConnectHandles::Record(const void* handle) const {
    ZK_ASSERT_THREAD(m_thread);
    const auto found = m_records.find(handle);
    return found == m_records.end() ? nullptr : found->second.get();
}

bool CSocketConnectHandles::Block(const void* handle, uint32_t size, const uint8_t** pBytes) const {
    ZK_ASSERT_THREAD(m_thread);
    const auto found = m_blocks.find(handle);
    if (found == m_blocks.end() || found->second->size() != size) return false;
    *pBytes = found->second->data();
    return true;
}

bool CSocketConnectHandles::IsBlock(const void* handle) const {
    ZK_ASSERT_THREAD(m_thread);
    return m_blocks.count(handle) != 0;
}

bool CSocketConnectHandles::Release(const void* handle) {
    ZK_ASSERT_THREAD(m_thread);
    // Live objects never share an address, so a handle is in at most one map and the second erase
    // runs only when the first finds nothing.
    return m_records.erase(handle) != 0 || m_blocks.erase(handle) != 0;
}

size_t CSocketConnectHandles::Count() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_records.size() + m_blocks.size();
}

}  // namespace ZkTorvane
