/*
 * Keeps a converted copy of one engine record, so its getters answer from members and need no
 * engine call. FillFromRecord overwrites the whole set, ids turned from counted ANSI into UTF-16,
 * and the getters report the latest fill, or the zeros and empty texts of a new object. Filling
 * and reading assert the same thread, which is why the members carry no lock.
 */
#include "task/verify/ResourceStatusDetail.h"

#include <algorithm>

#include "foundation/Conversions.h"
#include "platform/text/BstrOut.h"

namespace ZkTorvane {

namespace {

// The engine's length is outside data: the text never reaches past its field.
template <size_t N>
std::u16string ReadAnsiField(const char (&field)[N], uint32_t length) {
    // N comes from the array's type, so the cap follows the field's declared size: with a
    // 1024-byte field a claimed 5000 converts 1024 bytes and a claimed 4 converts 4.
    std::u16string text;
    zk::win32::AnsiToWide(field, std::min<size_t>(length, N), &text);
    return text;
}

}  // namespace

HRESULT CResourceStatusDetail::Create(os::ComPtr<CResourceStatusDetail>* ppDetail) {
    os::ComPtr<CResourceStatusDetail> detail = os::ComObject<CResourceStatusDetail>::Create();
    // On this path *ppDetail keeps whatever it held, as it is assigned only after success.
    if (!detail) return E_OUTOFMEMORY;
    *ppDetail = std::move(detail);
    return S_OK;
}

void CResourceStatusDetail::FillFromRecord(const te_member_resource_record& record) {
    ZK_ASSERT_THREAD(m_thread);
    m_resourceType = record.resource_type;
    m_errorCode = record.error_code;
    m_tickTime = record.tick;
    m_connectionCount = record.connections;
    m_status = record.status;
    m_receivedSize = record.received;
    // Both ids are assigned whole, so a shorter or zero-length id leaves nothing of the previous
    // record behind.
    m_resourceId = ReadAnsiField(record.resource_id, record.resource_id_length);
    m_redirectResourceId = ReadAnsiField(record.redirect_id, record.redirect_id_length);
}

// The 32-bit getters pass their member by value and share this thread check and null test; the
// 64-bit received size repeats them in its own getter.
HRESULT CResourceStatusDetail::GetValue(uint32_t value, uint32_t* pValue) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pValue) return E_INVALIDARG;
    *pValue = value;
    return S_OK;
}

HRESULT CResourceStatusDetail::GetResourceType(uint32_t* pType) {
    return GetValue(m_resourceType, pType);
}
HRESULT CResourceStatusDetail::GetStatus(uint32_t* pStatus) { return GetValue(m_status, pStatus); }
HRESULT CResourceStatusDetail::GetConnectionCount(uint32_t* pCount) {
    return GetValue(m_connectionCount, pCount);
}
HRESULT CResourceStatusDetail::GetErrorCode(uint32_t* pCode) {
    return GetValue(m_errorCode, pCode);
}
HRESULT CResourceStatusDetail::GetTickTime(uint32_t* pTick) { return GetValue(m_tickTime, pTick); }

HRESULT CResourceStatusDetail::GetReceiveSize(uint64_t* pSize) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSize) return E_INVALIDARG;
    *pSize = m_receivedSize;
    return S_OK;
}

HRESULT CResourceStatusDetail::GetResourceId(os::BSTR* pId) {
    ZK_ASSERT_THREAD(m_thread);
    return os::CopyToBstrOut(m_resourceId, pId);
}

HRESULT CResourceStatusDetail::GetRedirectResourceId(os::BSTR* pId) {
    ZK_ASSERT_THREAD(m_thread);
    return os::CopyToBstrOut(m_redirectResourceId, pId);
}

}  // namespace ZkTorvane
