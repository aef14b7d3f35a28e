// Engine URL records from outside: any 4124 bytes make a URL info without reading
// past the record, and the info's texts written back give the same record texts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "family/url/UrlInfo.h"

using namespace ZkTorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size != sizeof(te_url_record)) return 0;
    // A block of exactly the record's size, so that any read past it is caught.
    auto record = std::make_unique<te_url_record>();
    std::memcpy(record.get(), data, size);
    os::ComPtr<IUrlInfo> info;
    if (FAILED(CUrlInfo::CreateFromRecord(record.get(), info.Put()))) std::abort();
    auto back = std::make_unique<te_url_record>();
    if (FAILED(UrlInfoToRecord(info, back.get()))) std::abort();
    const uint32_t hostLength = std::min<uint32_t>(record->host_length, 256);
    if (back->host_length != hostLength ||
        std::memcmp(back->host, record->host, hostLength * sizeof(te_char)) != 0 ||
        back->code_page != record->code_page || back->port != (record->port & 0xFFFF)) {
        std::abort();
    }
    return 0;
}
