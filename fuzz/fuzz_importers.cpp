// Paths from outside through the three helpers' CreateTaskImporter: the P2SP
// importer reads the file "<name>" for "<name>.vd" and "<name>.vd.cfg" (any
// case) in the same folder and any other path as given; the eD2k importer's
// result starts with the temporary file itself as its data file; none of them
// reaches the engine before an import runs.
// Input: byte 0 picks the helper, then the path in UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzEngine.h"
#include "family/bt/BtDownloadHelper.h"
#include "family/emule/EmuleDownloadHelper.h"
#include "family/helper/ImportResultOwners.h"
#include "family/p2sp/P2spDownloadHelper.h"
#include "platform/text/Text.h"

using namespace ZkTorvane;

namespace {

bool EndsWithIgnoringCase(std::u16string_view text, std::u16string_view suffix) {
    return text.size() >= suffix.size() &&
           os::EqualsIgnoreCaseAscii(text.substr(text.size() - suffix.size()), suffix);
}

void P2sp(const std::u16string& path) {
    os::ComPtr<IP2spTaskImporter> importer;
    if (GetP2spDownloadHelperInstance()->CreateTaskImporter(path.c_str(), importer.Put()) != S_OK)
        std::abort();
    os::ComPtr<IP2spImportResultOwner> owner;
    if (importer.As(&owner) != S_OK) std::abort();
    const std::u16string data = owner->GetImportFilePath();
    if (data == path) return;
    // Only a suffix of the last name goes: the folder stays, the name keeps a character.
    const std::u16string_view cut = std::u16string_view(path).substr(data.size());
    const size_t slash = path.find_last_of(u"/\\");
    if (path.compare(0, data.size(), data) != 0) std::abort();
    if (data.size() <= (slash == std::u16string::npos ? 0 : slash + 1)) std::abort();
    if (!(os::EqualsIgnoreCaseAscii(cut, u".vd") || os::EqualsIgnoreCaseAscii(cut, u".vd.cfg")))
        std::abort();
    if (EndsWithIgnoringCase(cut, u".cfg") && !EndsWithIgnoringCase(cut, u".vd.cfg")) std::abort();
}

void Emule(const std::u16string& path) {
    os::ComPtr<IEmuleTaskImporter> importer;
    if (GetEmuleDownloadHelperInstance()->CreateTaskImporter(path.c_str(), nullptr,
                                                             importer.Put()) != S_OK) {
        std::abort();
    }
    os::ComPtr<IEmuleTaskImporterResult> result;
    os::BSTR dataFile = nullptr;
    if (importer->GetResult(result.Put()) != S_OK || result->GetDataFile(&dataFile) != S_OK)
        std::abort();
    if (std::u16string(dataFile) != path) std::abort();
    os::SysFreeString(dataFile);
    uint32_t percent = 0;
    if (FAILED(importer->GetProgress(&percent)) || percent > 100) std::abort();
}

void Bt(const std::u16string& path) {
    os::ComPtr<IBtTaskImporter> importer;
    if (GetBtDownloadHelperInstance()->CreateTaskImporter(path.c_str(), path.c_str(),
                                                          importer.Put()) != S_OK) {
        std::abort();
    }
    uint32_t percent = 0;
    if (importer->GetProgress(&percent) != S_OK || percent != 0xFFFFFFFF) std::abort();
    os::ComPtr<IBtTaskImporterResult> result;
    if (importer->GetResult(result.Put()) != E_FAIL) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zk::fuzz::StartEngineOrAbort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::u16string path =
        os::FromUtf8(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    // A NUL ends a path given through the interfaces' null-terminated texts.
    if (path.find(u'\0') != std::u16string::npos) return 0;
    switch (data[0] % 3) {
        case 0:
            P2sp(path);
            break;
        case 1:
            Emule(path);
            break;
        default:
            Bt(path);
            break;
    }
    return 0;
}
