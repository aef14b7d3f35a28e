#include "task/record/UserDataBlob.h"

namespace ZkTorvane {

uint32_t LoadTaskUserData(std::span<const uint8_t> bytes, CDataObjectRef* pData) {
    constexpr int32_t kUserDataOption = 1;
    constexpr uint8_t kUserDataFormat = 2;
    *pData = CDataObjectRef::Create();
    if (pData->IsEmpty()) return static_cast<uint32_t>(E_FAIL);
    // The option's answer does not stop the load: the saved bytes decide.
    (void)pData->SetOption(kUserDataOption, true);
    pData->SetFormat(kUserDataFormat);
    const uint32_t count = static_cast<uint32_t>(bytes.size());
    return pData->LoadFromBytes(bytes.data(), &count);
}

}  // namespace ZkTorvane
