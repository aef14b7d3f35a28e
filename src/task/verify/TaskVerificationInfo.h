// CTaskVerificationInfo: the value object behind ITaskVerificationInfo(Setting).
// A task file operator makes empty ones (CreateTaskVerificationInfo) and turns a
// filled one into the engine's verification record (TaskVerificationRecord.h).
// Interface thread; the last reference ends it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sync/ThreadChecker.h"
#include "task/verify/TaskVerificationInfoInterfaces.h"

namespace ZkTorvane {

class CTaskVerificationInfo : public ITaskVerificationInfoSetting {
public:
    using Interfaces = os::InterfaceMap<ITaskVerificationInfoSetting, ITaskVerificationInfo>;

    // *ppInfo = a new info (zero ids, all-ones values) with one reference;
    // E_INVALIDARG unless ppInfo is non-null and points to null; E_OUTOFMEMORY when
    // it cannot be made. Interface thread.
    [[nodiscard]] static HRESULT Create(ITaskVerificationInfoSetting** ppInfo);

    HRESULT GetHashA(uint8_t* pHash) override;
    HRESULT GetHashB(uint8_t* pHash) override;
    HRESULT GetValue1(uint32_t* pValue) override;
    HRESULT GetData(uint8_t* pData, uint32_t* pSize) override;
    HRESULT GetValue2(uint32_t* pValue) override;
    HRESULT GetValue3(uint64_t* pValue) override;
    HRESULT GetValue4(uint32_t* pValue) override;
    HRESULT GetValue5(uint32_t* pValue) override;
    HRESULT GetValue6(uint32_t* pValue) override;
    HRESULT GetByte1(uint8_t* pValue) override;
    HRESULT GetByte2(uint8_t* pValue) override;
    HRESULT GetText(os::BSTR* pText) override;
    HRESULT GetValue7(uint32_t* pValue) override;
    HRESULT GetIdC(uint8_t* pId) override;
    HRESULT GetHashD(uint8_t* pHash) override;

    HRESULT SetHashA(const uint8_t* hash) override;
    HRESULT SetHashB(const uint8_t* hash) override;
    HRESULT SetValue1(uint32_t value) override;
    HRESULT SetData(const uint8_t* data, uint32_t size) override;
    HRESULT SetValue2(uint32_t value) override;
    HRESULT SetValue3(uint64_t value) override;
    HRESULT SetValue4(uint32_t value) override;
    HRESULT SetValue5(uint32_t value) override;
    HRESULT SetValue6(uint32_t value) override;
    HRESULT SetByte1(uint8_t value) override;
    HRESULT SetByte2(uint8_t value) override;
    HRESULT SetText(const char16_t* text) override;
    HRESULT SetValue7(uint32_t value) override;
    HRESULT SetIdC(const uint8_t* id) override;
    HRESULT SetHashD(const uint8_t* hash) override;

protected:
    CTaskVerificationInfo() = default;
    ~CTaskVerificationInfo() = default;
    CTaskVerificationInfo(const CTaskVerificationInfo&) = delete;
    CTaskVerificationInfo& operator=(const CTaskVerificationInfo&) = delete;

private:
    template <class T>
    HRESULT Read(const T& field, T* pOut);
    template <class T>
    HRESULT Store(T* field, T value);
    template <size_t N>
    HRESULT ReadBytes(const std::array<uint8_t, N>& field, uint8_t* pOut);
    template <size_t N>
    HRESULT StoreBytes(std::array<uint8_t, N>* field, const uint8_t* bytes);

    std::array<uint8_t, 20> m_hashA{};
    std::array<uint8_t, 20> m_hashB{};
    uint32_t m_value1 = 0xFFFFFFFF;
    std::vector<uint8_t> m_data;
    uint32_t m_value2 = 0xFFFFFFFF;
    uint64_t m_value3 = ~uint64_t{0};
    uint32_t m_value4 = 0xFFFFFFFF;
    uint32_t m_value5 = 0xFFFFFFFF;
    uint32_t m_value6 = 0xFFFFFFFF;
    uint8_t m_byte1 = 0xFF;
    uint8_t m_byte2 = 0xFF;
    std::u16string m_text;
    uint32_t m_value7 = 0xFFFFFFFF;
    std::array<uint8_t, 16> m_idC{};
    std::array<uint8_t, 20> m_hashD{};
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
