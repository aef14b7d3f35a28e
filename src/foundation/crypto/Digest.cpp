/*
 * Computes MD5 and SHA-1 through libcrypto, either in one call or step by step. Md supplies the
 * algorithm object to both ways. A DigestContext must go through Init before Update and Final;
 * m_started keeps that order, and the named functions only add a null check before forwarding to
 * it.
 */
#include "foundation/crypto/Digest.h"

#include <openssl/evp.h>

namespace zk::win32 {
namespace {

// Fetched once: an implicit fetch on every init costs a provider look-up.
const EVP_MD* Md(bool md5) {
    // Local statics are initialised once, even with several threads calling. A fetch that fails
    // stays null from then on, so callers test the result.
    static EVP_MD* const kMd5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    static EVP_MD* const kSha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    return md5 ? kMd5 : kSha1;
}

bool OneShot(bool md5, const void* data, size_t length, uint8_t* out) {
    // Empty data is refused here, although a context that is started and finished with no data
    // does give a digest.
    if (!data || length == 0 || !out) return false;
    const EVP_MD* md = Md(md5);
    return md && EVP_Digest(data, length, out, nullptr, md, nullptr) == 1;
}

}  // namespace

DigestContext::~DigestContext() { EVP_MD_CTX_free(m_ctx); }

bool DigestContext::Init() {
    // Cleared first, so a failed restart cannot leave the context usable with its earlier state.
    // The libcrypto context itself is kept and reused.
    m_started = false;
    if (!m_ctx) m_ctx = EVP_MD_CTX_new();
    const EVP_MD* md = Md(m_algorithm == Algorithm::kMd5);
    if (!m_ctx || !md || EVP_DigestInit_ex(m_ctx, md, nullptr) != 1) return false;
    m_started = true;
    return true;
}

bool DigestContext::Update(const void* data, size_t length) {
    if (!m_started || (!data && length != 0)) return false;
    // Answers before libcrypto is called, so a null pointer with no data never reaches it.
    if (length == 0) return true;
    return EVP_DigestUpdate(m_ctx, data, length) == 1;
}

bool DigestContext::Final(uint8_t* out) {
    if (!m_started || !out) return false;
    // Cleared before the result is known: even after a failed finish, Init is required again.
    m_started = false;
    return EVP_DigestFinal_ex(m_ctx, out, nullptr) == 1;
}

bool Md5Init(Md5Context* context) { return context && context->Init(); }
bool Md5Update(Md5Context* context, const void* data, size_t length) {
    return context && context->Update(data, length);
}
bool Md5Final(Md5Context* context, uint8_t* out) { return context && context->Final(out); }

bool Sha1Init(Sha1Context* context) { return context && context->Init(); }
bool Sha1Update(Sha1Context* context, const void* data, size_t length) {
    return context && context->Update(data, length);
}
bool Sha1Final(Sha1Context* context, uint8_t* out) { return context && context->Final(out); }

bool Md5Digest(const void* data, size_t length, uint8_t* out) {
    return OneShot(true, data, length, out);
}
bool Sha1Digest(const void* data, size_t length, uint8_t* out) {
    return OneShot(false, data, length, out);
}

}  // namespace zk::win32
