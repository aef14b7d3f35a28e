/*
 * Serialises a verification info into one byte block laid out as the engine's record and passes it
 * to an engine task. BuildVerificationRecord first asks for the data length to size the block,
 * then fills the fields through the interface's getters, writing at offsets taken from the record
 * type. Internal positions are stored as offsets from the block's start, so the block can be
 * moved. SendTaskVerificationInfo builds a fresh block for each call and frees it on return.
 */
#include "task/verify/TaskVerificationRecord.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "engine/DownloadInterface.h"
#include "foundation/Conversions.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

namespace {

using Record = te_task_verification_record;

// Reads into an aligned local and copies the bytes over, because a field's offset in the record
// need not suit its type: value7 sits at 350, which is no multiple of 4.
template <class T>
HRESULT Assign(ITaskVerificationInfo* info, HRESULT (ITaskVerificationInfo::*getter)(T*),
               uint8_t* block, size_t offset) {
    T value{};
    HRESULT hr = (info->*getter)(&value);
    if (FAILED(hr)) return hr;
    std::memcpy(block + offset, &value, sizeof(value));
    return S_OK;
}

void Put32(uint8_t* block, size_t offset, uint32_t value) {
    std::memcpy(block + offset, &value, sizeof(value));
}

}  // namespace

HRESULT BuildVerificationRecord(ITaskVerificationInfo* info, std::vector<uint8_t>* pBlock) {
    if (!info || !pBlock) return E_INVALIDARG;
    uint32_t dataLength = 0;
    HRESULT hr = info->GetData(nullptr, &dataLength);
    // Size 0 with data present answers E_OUTOFMEMORY and still sets the length, so that code is
    // the expected result here; S_OK means there is no data.
    if (FAILED(hr) && hr != E_OUTOFMEMORY) return hr;
    // The zero fill matters: without data the data length and offset stay 0, and the unused rest
    // of the text field is zero.
    std::vector<uint8_t> block(sizeof(Record) + dataLength, 0);
    uint8_t* p = block.data();
    if (dataLength != 0) {
        uint32_t size = dataLength;
        hr = info->GetData(p + sizeof(Record), &size);
        if (FAILED(hr)) return hr;
        Put32(p, offsetof(Record, data_length), dataLength);
        // The data starts right behind the 406-byte record, so 3 bytes of data give offset 406 and
        // a block of 409 bytes.
        Put32(p, offsetof(Record, data_offset), sizeof(Record));
    }
    hr = info->GetHashA(p + offsetof(Record, hash_a));
    if (FAILED(hr)) return hr;
    Put32(p, offsetof(Record, hash_a_length), 20);
    hr = info->GetHashB(p + offsetof(Record, hash_b));
    if (FAILED(hr)) return hr;
    Put32(p, offsetof(Record, hash_b_length), 20);
    const struct {
        HRESULT (ITaskVerificationInfo::*getter)(uint32_t*);
        size_t offset;
    } numbers[] = {
        {&ITaskVerificationInfo::GetValue1, offsetof(Record, value1)},
        {&ITaskVerificationInfo::GetValue2, offsetof(Record, value2)},
        {&ITaskVerificationInfo::GetValue4, offsetof(Record, value4)},
        {&ITaskVerificationInfo::GetValue5, offsetof(Record, value5)},
        {&ITaskVerificationInfo::GetValue6, offsetof(Record, value6)},
        {&ITaskVerificationInfo::GetValue7, offsetof(Record, value7)},
    };
    // These getters share one signature and can go through a table; value3 is 64 bits wide and the
    // two bytes are narrower, so they are read separately.
    for (const auto& number : numbers) {
        hr = Assign(info, number.getter, p, number.offset);
        if (FAILED(hr)) return hr;
    }
    hr = Assign(info, &ITaskVerificationInfo::GetValue3, p, offsetof(Record, value3));
    if (FAILED(hr)) return hr;
    hr = Assign(info, &ITaskVerificationInfo::GetByte1, p, offsetof(Record, byte1));
    if (FAILED(hr)) return hr;
    hr = Assign(info, &ITaskVerificationInfo::GetByte2, p, offsetof(Record, byte2));
    if (FAILED(hr)) return hr;

    os::BSTR text = nullptr;
    hr = info->GetText(&text);
    if (FAILED(hr)) return hr;
    const std::string ansi = zk::win32::WideToAnsi(os::BstrToString(text));
    os::SysFreeString(text);
    // The cut counts ANSI bytes after conversion, not UTF-16 units: 300 letters 'a' give a stored
    // length of 260.
    const size_t textLength = std::min(ansi.size(), sizeof(Record::text));
    std::memcpy(p + offsetof(Record, text), ansi.data(), textLength);
    Put32(p, offsetof(Record, text_length), static_cast<uint32_t>(textLength));

    Put32(p, offsetof(Record, id_c_length), 16);
    Put32(p, offsetof(Record, id_c_offset), offsetof(Record, id_c));
    Put32(p, offsetof(Record, hash_d_length), 20);
    Put32(p, offsetof(Record, hash_d_offset), offsetof(Record, hash_d));
    hr = info->GetIdC(p + offsetof(Record, id_c));
    if (FAILED(hr)) return hr;
    hr = info->GetHashD(p + offsetof(Record, hash_d));
    // Last step that can fail; pBlock is assigned only after it, so a failure leaves the caller's
    // vector unchanged.
    if (FAILED(hr)) return hr;
    *pBlock = std::move(block);
    return S_OK;
}

HRESULT SendTaskVerificationInfo(int32_t engineTaskId, uint32_t fileIndex,
                                 ITaskVerificationInfo* info) {
    if (!info) return E_INVALIDARG;
    // Answered before the record is built, so the info's getters are not called when there is no
    // engine task.
    if (engineTaskId == NoEngineTask) return kVerificationWithoutEngineTask;
    std::vector<uint8_t> block;
    HRESULT hr = BuildVerificationRecord(info, &block);
    if (FAILED(hr)) return hr;
    // The block is a local that lives until this function returns, so the pointer is valid for the
    // duration of the call.
    const int32_t answer = CallEngine<&EngineFunctionTable::set_task_verification_info>(
        engineTaskId, fileIndex, reinterpret_cast<const Record*>(block.data()));
    return answer == 0 ? S_OK : E_FAIL;
}

}  // namespace ZkTorvane
