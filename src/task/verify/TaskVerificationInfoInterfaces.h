// ITaskVerificationInfo and ITaskVerificationInfoSetting: the values an in-process
// client hands a task file operator for the engine's verification of the task's
// file. The kernel only carries them; the engine alone gives them meaning. One
// object answers both. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

// Getters: E_INVALIDARG for a null out pointer, else S_OK. The fixed-size ones
// copy 20 (hashes) or 16 (id C) bytes into the caller's buffer.
struct ITaskVerificationInfo : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("D8D6CFBC-B286-4D98-8A13-FE1CB5516A19");
    virtual HRESULT GetHashA(uint8_t* pHash) = 0;
    virtual HRESULT GetHashB(uint8_t* pHash) = 0;
    virtual HRESULT GetValue1(uint32_t* pValue) = 0;
    // *pSize (in/out) always gets the data length; the data is copied and S_OK
    // answered only when the given size was at least that length, else
    // E_OUTOFMEMORY with nothing copied (size 0 asks for the length).
    // E_INVALIDARG for a null pSize, or a non-zero size with a null buffer.
    virtual HRESULT GetData(uint8_t* pData, uint32_t* pSize) = 0;
    virtual HRESULT GetValue2(uint32_t* pValue) = 0;
    virtual HRESULT GetValue3(uint64_t* pValue) = 0;
    virtual HRESULT GetValue4(uint32_t* pValue) = 0;
    virtual HRESULT GetValue5(uint32_t* pValue) = 0;
    virtual HRESULT GetValue6(uint32_t* pValue) = 0;
    virtual HRESULT GetByte1(uint8_t* pValue) = 0;
    virtual HRESULT GetByte2(uint8_t* pValue) = 0;
    // A new string in *pText; E_INVALIDARG unless pText is non-null and points to null.
    virtual HRESULT GetText(os::BSTR* pText) = 0;
    virtual HRESULT GetValue7(uint32_t* pValue) = 0;
    virtual HRESULT GetIdC(uint8_t* pId) = 0;
    virtual HRESULT GetHashD(uint8_t* pHash) = 0;

protected:
    ~ITaskVerificationInfo() = default;
};

// Setters: copy from the caller (E_INVALIDARG for a null buffer) or store the
// value; S_OK.
struct ITaskVerificationInfoSetting : ITaskVerificationInfo {
    static constexpr os::IID kIid = os::MakeGuid("7595D598-03D4-4758-91BD-882AADB3F60B");
    virtual HRESULT SetHashA(const uint8_t* hash) = 0;
    virtual HRESULT SetHashB(const uint8_t* hash) = 0;
    virtual HRESULT SetValue1(uint32_t value) = 0;
    // Replaces the data with a copy; E_INVALIDARG for a non-zero size with a null buffer.
    virtual HRESULT SetData(const uint8_t* data, uint32_t size) = 0;
    virtual HRESULT SetValue2(uint32_t value) = 0;
    virtual HRESULT SetValue3(uint64_t value) = 0;
    virtual HRESULT SetValue4(uint32_t value) = 0;
    virtual HRESULT SetValue5(uint32_t value) = 0;
    virtual HRESULT SetValue6(uint32_t value) = 0;
    virtual HRESULT SetByte1(uint8_t value) = 0;
    virtual HRESULT SetByte2(uint8_t value) = 0;
    // A null text is stored as empty.
    virtual HRESULT SetText(const char16_t* text) = 0;
    virtual HRESULT SetValue7(uint32_t value) = 0;
    virtual HRESULT SetIdC(const uint8_t* id) = 0;
    virtual HRESULT SetHashD(const uint8_t* hash) = 0;

protected:
    ~ITaskVerificationInfoSetting() = default;
};

}  // namespace ZkTorvane
