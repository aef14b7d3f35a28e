/*
 * Holds a set of verification values and hands them back unchanged, without interpreting them. The
 * public getters and setters for numbers and fixed-size byte arrays forward to four private
 * templates, which do the thread check and, where a pointer is passed, the null test. The
 * variable-length data and the text have their own code, since their sizes must be negotiated or
 * allocated. Values are copied in and out, so callers keep ownership of their buffers.
 */
#include "task/verify/TaskVerificationInfo.h"

#include <algorithm>

#include "platform/text/BstrOut.h"

namespace ZkTorvane {

HRESULT CTaskVerificationInfo::Create(ITaskVerificationInfoSetting** ppInfo) {
    // A non-null *ppInfo is refused because the assignment below would overwrite a reference the
    // caller may still hold.
    if (!ppInfo || *ppInfo) return E_INVALIDARG;
    os::ComPtr<CTaskVerificationInfo> info = os::ComObject<CTaskVerificationInfo>::Create();
    // After this check Detach passes the single reference to the caller, who must release it.
    if (!info) return E_OUTOFMEMORY;
    *ppInfo = info.Detach();
    return S_OK;
}

// T is deduced from both the member and the out pointer, so a getter whose width differs from its
// member does not compile.
template <class T>
HRESULT CTaskVerificationInfo::Read(const T& field, T* pOut) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pOut) return E_INVALIDARG;
    *pOut = field;
    return S_OK;
}

// Accepts any value, including 0xFFFFFFFF, which is also the initial one; a getter therefore can't
// tell "never set" from "set to all ones".
template <class T>
HRESULT CTaskVerificationInfo::Store(T* field, T value) {
    ZK_ASSERT_THREAD(m_thread);
    *field = value;
    return S_OK;
}

// Writes N bytes with no size argument to check against, so the caller's buffer must have room for
// 20 bytes for a hash or 16 for id C.
template <size_t N>
HRESULT CTaskVerificationInfo::ReadBytes(const std::array<uint8_t, N>& field, uint8_t* pOut) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pOut) return E_INVALIDARG;
    std::copy(field.begin(), field.end(), pOut);
    return S_OK;
}

// Reads exactly N bytes, N being taken from the target array; a shorter source buffer would be
// read past its end.
template <size_t N>
HRESULT CTaskVerificationInfo::StoreBytes(std::array<uint8_t, N>* field, const uint8_t* bytes) {
    ZK_ASSERT_THREAD(m_thread);
    if (!bytes) return E_INVALIDARG;
    std::copy(bytes, bytes + N, field->begin());
    return S_OK;
}

HRESULT CTaskVerificationInfo::GetHashA(uint8_t* pHash) { return ReadBytes(m_hashA, pHash); }
HRESULT CTaskVerificationInfo::GetHashB(uint8_t* pHash) { return ReadBytes(m_hashB, pHash); }
HRESULT CTaskVerificationInfo::GetValue1(uint32_t* pValue) { return Read(m_value1, pValue); }
HRESULT CTaskVerificationInfo::GetValue2(uint32_t* pValue) { return Read(m_value2, pValue); }
HRESULT CTaskVerificationInfo::GetValue3(uint64_t* pValue) { return Read(m_value3, pValue); }
HRESULT CTaskVerificationInfo::GetValue4(uint32_t* pValue) { return Read(m_value4, pValue); }
HRESULT CTaskVerificationInfo::GetValue5(uint32_t* pValue) { return Read(m_value5, pValue); }
HRESULT CTaskVerificationInfo::GetValue6(uint32_t* pValue) { return Read(m_value6, pValue); }
HRESULT CTaskVerificationInfo::GetByte1(uint8_t* pValue) { return Read(m_byte1, pValue); }
HRESULT CTaskVerificationInfo::GetByte2(uint8_t* pValue) { return Read(m_byte2, pValue); }
HRESULT CTaskVerificationInfo::GetValue7(uint32_t* pValue) { return Read(m_value7, pValue); }
HRESULT CTaskVerificationInfo::GetIdC(uint8_t* pId) { return ReadBytes(m_idC, pId); }
HRESULT CTaskVerificationInfo::GetHashD(uint8_t* pHash) { return ReadBytes(m_hashD, pHash); }

HRESULT CTaskVerificationInfo::GetData(uint8_t* pData, uint32_t* pSize) {
    ZK_ASSERT_THREAD(m_thread);
    // A null buffer is accepted only together with size 0, the form that asks for the length.
    if (!pSize || (*pSize != 0 && !pData)) return E_INVALIDARG;
    const uint32_t given = *pSize;
    // The length is reported before the room is compared, so a refused caller knows what to
    // allocate: with 5 bytes stored, a given 4 becomes 5 and E_OUTOFMEMORY is answered. With
    // nothing stored, size 0 already suffices and gives S_OK.
    const auto length = static_cast<uint32_t>(m_data.size());
    *pSize = length;
    if (given < length) return E_OUTOFMEMORY;
    std::copy(m_data.begin(), m_data.end(), pData);
    return S_OK;
}

HRESULT CTaskVerificationInfo::GetText(os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    return os::CopyToBstrOut(m_text, pText);
}

HRESULT CTaskVerificationInfo::SetHashA(const uint8_t* hash) { return StoreBytes(&m_hashA, hash); }
HRESULT CTaskVerificationInfo::SetHashB(const uint8_t* hash) { return StoreBytes(&m_hashB, hash); }
HRESULT CTaskVerificationInfo::SetValue1(uint32_t value) { return Store(&m_value1, value); }
HRESULT CTaskVerificationInfo::SetValue2(uint32_t value) { return Store(&m_value2, value); }
HRESULT CTaskVerificationInfo::SetValue3(uint64_t value) { return Store(&m_value3, value); }
HRESULT CTaskVerificationInfo::SetValue4(uint32_t value) { return Store(&m_value4, value); }
HRESULT CTaskVerificationInfo::SetValue5(uint32_t value) { return Store(&m_value5, value); }
HRESULT CTaskVerificationInfo::SetValue6(uint32_t value) { return Store(&m_value6, value); }
HRESULT CTaskVerificationInfo::SetByte1(uint8_t value) { return Store(&m_byte1, value); }
HRESULT CTaskVerificationInfo::SetByte2(uint8_t value) { return Store(&m_byte2, value); }
HRESULT CTaskVerificationInfo::SetValue7(uint32_t value) { return Store(&m_value7, value); }
HRESULT CTaskVerificationInfo::SetIdC(const uint8_t* id) { return StoreBytes(&m_idC, id); }
HRESULT CTaskVerificationInfo::SetHashD(const uint8_t* hash) { return StoreBytes(&m_hashD, hash); }

HRESULT CTaskVerificationInfo::SetData(const uint8_t* data, uint32_t size) {
    ZK_ASSERT_THREAD(m_thread);
    if (size != 0 && !data) return E_INVALIDARG;
    // A null pointer with size 0 forms an empty range, which clears the data.
    m_data.assign(data, data + size);
    return S_OK;
}

HRESULT CTaskVerificationInfo::SetText(const char16_t* text) {
    ZK_ASSERT_THREAD(m_thread);
    // Assigning a null pointer to a std::u16string is undefined, so null is turned into the empty
    // string first.
    m_text = text ? text : u"";
    return S_OK;
}

}  // namespace ZkTorvane
