/*
 * Streams the sampled bytes of an open file through an OpenSSL SHA-1 context and returns the
 * digest, or nullopt when any step fails.
 */
#include "FileContentId.h"

#include <openssl/evp.h>

#include <memory>

#include "platform/file/ContentSamples.h"

namespace te {

std::optional<ContentId> FileContentId(os::FileReader& file) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sha(EVP_MD_CTX_new(),
                                                                      &EVP_MD_CTX_free);
    if (!sha || EVP_DigestInit_ex(sha.get(), EVP_sha1(), nullptr) != 1) return std::nullopt;
    const os::ContentRead read =
        os::ReadContentSamples(file, [&sha](const uint8_t* data, size_t length) {
            return EVP_DigestUpdate(sha.get(), data, length) == 1;
        });
    // A digest over partial samples would look like a valid id.
    if (read != os::ContentRead::kDone) return std::nullopt;
    ContentId id;
    unsigned int length = 0;
    // Final writes straight into id before length is checked, so ContentId must hold the chosen
    // digest: 20 bytes for SHA-1.
    if (EVP_DigestFinal_ex(sha.get(), id.data(), &length) != 1 || length != id.size())
        return std::nullopt;
    return id;
}

}  // namespace te
