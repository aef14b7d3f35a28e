// Engine file records from outside: any array of 4112-byte records makes a list
// (or E_FAIL for sizes that overflow) without reading past the array.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "task/file/FileInfoList.h"

using namespace ZkTorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t count = size / sizeof(te_file_record);
    // Exactly count records, so that any read past the array is caught.
    std::vector<te_file_record> records(count);
    if (count) std::memcpy(records.data(), data, count * sizeof(te_file_record));
    os::ComPtr<IFileInfoList> list;
    const HRESULT hr =
        BuildFileInfoList(count ? records.data() : nullptr, uint32_t(count), list.Put());
    if (hr != S_OK && hr != E_FAIL) std::abort();
    if (hr != S_OK) return 0;
    uint32_t items = 0;
    if (list->GetCount(&items) != S_OK || items > count) std::abort();
    return 0;
}
