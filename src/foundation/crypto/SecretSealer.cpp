/*
 * Seals byte and text values with AES-256-GCM and opens them again, passing values without a
 * marker through unchanged. The text functions wrap the blob functions: they view UTF-16 as bytes,
 * swap the binary marker for its text form and carry the rest as base64. Each seal, and each
 * opening of a marked value, takes its own copy of the key from GetKey, which reads or creates the
 * key file under the lock, and wipes that copy afterwards. SetKeyFile and, where a new file may be
 * made, AllowKeyFileCreation must come before the first seal that depends on them.
 */
#include "foundation/crypto/SecretSealer.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

#include "foundation/crypto/Base64.h"
#include "platform/base/LastError.h"
#include "platform/base/Random.h"
#include "platform/file/SecretFile.h"

namespace ZkTorvane {
namespace {

constexpr uint8_t kMarker[] = {0x7F, 'Z', 'K', 'S', 0x01};
// The hex escape ends at 'Z', which is no hex digit, so the text marker is six characters long.
constexpr std::u16string_view kTextMarker = u"\x7FZKS1:";
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// marker | nonce | AES-256-GCM(clear) | tag, the marker as associated data.
bool Seal(const uint8_t* key, std::span<const uint8_t> clear, std::vector<uint8_t>* pOut) {
    // The overhead is 5 + 12 + 16 = 33 bytes, so 8 clear bytes give a blob of 41 and an empty
    // value one of 33.
    std::vector<uint8_t> out(sizeof(kMarker) + kNonceSize + clear.size() + kTagSize);
    std::memcpy(out.data(), kMarker, sizeof(kMarker));
    uint8_t* nonce = out.data() + sizeof(kMarker);
    uint8_t* body = nonce + kNonceSize;
    // GCM loses its protection when a nonce repeats under one key, so each seal draws a new one;
    // sealing the same value twice therefore gives different blobs.
    if (!os::RandomBytes(nonce, kNonceSize)) return false;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    int tail = 0;
    // The order is fixed by GCM: key and nonce, then the associated data (a null output pointer
    // marks it as such), then the text, and the tag only after the final call. GCM adds no
    // padding, so the tag goes right behind the cipher text.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &n, kMarker, sizeof(kMarker)) != 1 ||
        (!clear.empty() && EVP_EncryptUpdate(ctx.get(), body, &n, clear.data(),
                                             static_cast<int>(clear.size())) != 1) ||
        EVP_EncryptFinal_ex(ctx.get(), body + clear.size(), &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, body + clear.size()) != 1) {
        return false;
    }
    *pOut = std::move(out);
    return true;
}

// Expects a value whose marker the caller has already matched; here the marker only enters as
// associated data.
bool Open(const uint8_t* key, std::span<const uint8_t> sealed, std::vector<uint8_t>* pOut) {
    if (sealed.size() < sizeof(kMarker) + kNonceSize + kTagSize) return false;
    const uint8_t* nonce = sealed.data() + sizeof(kMarker);
    const uint8_t* body = nonce + kNonceSize;
    const size_t bodySize = sealed.size() - sizeof(kMarker) - kNonceSize - kTagSize;
    uint8_t tag[kTagSize];
    // Copied because the OpenSSL control call takes a non-const pointer, while the sealed bytes
    // are read-only.
    std::memcpy(tag, body + bodySize, kTagSize);
    std::vector<uint8_t> out(bodySize);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    int tail = 0;
    // The clear bytes land in out before the tag has been checked; the final call does that check,
    // so out must not reach the caller until it succeeds.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &n, kMarker, sizeof(kMarker)) != 1 ||
        (bodySize &&
         EVP_DecryptUpdate(ctx.get(), out.data(), &n, body, static_cast<int>(bodySize)) != 1) ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out.data() + bodySize, &tail) != 1) {
        // Wipes the unverified clear bytes; *pOut is left untouched.
        OPENSSL_cleanse(out.data(), out.size());
        return false;
    }
    *pOut = std::move(out);
    return true;
}

// A view without a copy, valid only as long as the text it was made from.
std::span<const uint8_t> BytesOf(std::u16string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size() * sizeof(char16_t)};
}

}  // namespace

bool CSecretSealer::SetKey(std::span<const uint8_t> key) {
    if (key.size() != kKeySize) return false;
    os::MutexLock lock(m_mutex);
    // A key already in use, or one the check has tried, stays: values sealed
    // under two keys would leave some of them unreadable.
    if (m_hasKey || m_keyLoaded) return false;
    std::memcpy(m_key, key.data(), kKeySize);
    m_hasKey = true;
    return true;
}

void CSecretSealer::SetKeyFile(std::u16string path) {
    os::MutexLock lock(m_mutex);
    // A key already held stays in use, since GetKey looks at the file only while there is none.
    m_keyFile = std::move(path);
}

void CSecretSealer::AllowKeyFileCreation(std::function<bool()> holdsNoSealedValue) {
    os::MutexLock lock(m_mutex);
    // An empty function withdraws the permission, because GetKey tests it before calling it.
    m_mayCreateKeyFile = std::move(holdsNoSealedValue);
}

HRESULT CSecretSealer::LoadKey() {
    {
        os::MutexLock lock(m_mutex);
        // Set before the read and whatever its outcome, so SetKey refuses from here on even if no
        // key is found. The inner scope ends the lock because GetKey takes the same mutex.
        m_keyLoaded = true;
    }
    uint8_t key[kKeySize];
    // Only success matters here; the copy of the key is wiped at once.
    const bool ok = GetKey(key, false);
    OPENSSL_cleanse(key, sizeof(key));
    if (ok) return S_OK;
    os::MutexLock lock(m_mutex);
    // S_FALSE counts as success for FAILED(), so a caller that needs a key must compare with S_OK.
    if (m_keyFile.empty()) return S_FALSE;
    // GetKey's read left its error: only a missing file is no key yet.
    return os::GetLastError() == os::kErrorFileNotFound ? S_FALSE : kSecretUnavailable;
}

// Hands out a copy so that the encryption runs outside the lock. A failed read caches nothing, so
// the next call tries the file again.
bool CSecretSealer::GetKey(uint8_t (&key)[kKeySize], bool create) {
    os::MutexLock lock(m_mutex);
    if (!m_hasKey && !m_keyFile.empty()) {
        std::vector<uint8_t> bytes;
        // The error is examined straight after this read, before the callback can run and change
        // it; any error other than a missing file rules out creation.
        bool read = os::ReadSecretFile(m_keyFile, kKeySize, &bytes);
        // A new key only beside a file that still holds no sealed value.
        if (!read && create && os::GetLastError() == os::kErrorFileNotFound && m_mayCreateKeyFile &&
            m_mayCreateKeyFile())
            read = os::ReadOrCreateSecretFile(m_keyFile, kKeySize, &bytes);
        if (read) {
            // Relies on a successful read giving exactly kKeySize bytes.
            std::memcpy(m_key, bytes.data(), kKeySize);
            OPENSSL_cleanse(bytes.data(), bytes.size());
            m_hasKey = true;
        }
    }
    if (m_hasKey) std::memcpy(key, m_key, kKeySize);
    return m_hasKey;
}

bool CSecretSealer::IsSealedBlob(std::span<const uint8_t> stored) {
    return stored.size() >= sizeof(kMarker) &&
           std::memcmp(stored.data(), kMarker, sizeof(kMarker)) == 0;
}

bool CSecretSealer::IsSealedText(std::u16string_view stored) {
    return stored.starts_with(kTextMarker);
}

std::span<const uint8_t> CSecretSealer::BlobMarker() { return kMarker; }

std::u16string_view CSecretSealer::TextMarker() { return kTextMarker; }

HRESULT CSecretSealer::SealBlob(std::span<const uint8_t> clear, std::vector<uint8_t>* pOut) {
    pOut->clear();
    uint8_t key[kKeySize];
    // Without a key Seal is not reached, and *pOut stays empty from the clear above.
    const bool ok = GetKey(key, true) && Seal(key, clear, pOut);
    OPENSSL_cleanse(key, sizeof(key));
    return ok ? S_OK : kSecretUnavailable;
}

HRESULT CSecretSealer::OpenBlob(std::span<const uint8_t> stored, std::vector<uint8_t>* pOut) {
    pOut->clear();
    // Values stored in the clear return before the key is asked for, so they open even when no key
    // exists.
    if (!IsSealedBlob(stored)) {
        pOut->assign(stored.begin(), stored.end());
        return S_OK;
    }
    uint8_t key[kKeySize];
    const bool ok = GetKey(key, false) && Open(key, stored, pOut);
    OPENSSL_cleanse(key, sizeof(key));
    return ok ? S_OK : kSecretUnavailable;
}

HRESULT CSecretSealer::SealText(std::u16string_view clear, std::u16string* pOut) {
    pOut->clear();
    std::vector<uint8_t> sealed;
    HRESULT hr = SealBlob(BytesOf(clear), &sealed);
    if (FAILED(hr)) return hr;
    // The marker stays in its text form; the rest travels as base64.
    const std::string body(sealed.begin() + sizeof(kMarker), sealed.end());
    std::string encoded;
    if (!zk::win32::Base64EncodeString(body, &encoded)) return kSecretUnavailable;
    pOut->assign(kTextMarker);
    pOut->append(encoded.begin(), encoded.end());
    return S_OK;
}

HRESULT CSecretSealer::OpenText(std::u16string_view stored, std::u16string* pOut) {
    pOut->clear();
    if (!IsSealedText(stored)) {
        pOut->assign(stored);
        return S_OK;
    }
    std::string encoded;
    for (char16_t c : stored.substr(kTextMarker.size())) {
        // Narrowing would otherwise turn a foreign character into a valid base64 one: U+0141 would
        // become 'A'.
        if (c > 0x7F) return kSecretUnavailable;
        encoded.push_back(static_cast<char>(c));
    }
    std::string body;
    if (!zk::win32::Base64DecodeString(encoded, &body)) return kSecretUnavailable;
    // The binary marker has to be put back, or OpenBlob would take the body for a clear value and
    // return the cipher text.
    std::vector<uint8_t> sealed(kMarker, kMarker + sizeof(kMarker));
    sealed.insert(sealed.end(), body.begin(), body.end());
    std::vector<uint8_t> clear;
    HRESULT hr = OpenBlob(sealed, &clear);
    if (FAILED(hr)) return hr;
    // A blob sealed from an odd number of bytes can pass the tag check and still not be UTF-16
    // text.
    if (clear.size() % sizeof(char16_t) != 0) return kSecretUnavailable;
    // An empty value opens empty (an empty vector has no data to copy).
    if (clear.empty()) return S_OK;
    pOut->resize(clear.size() / sizeof(char16_t));
    std::memcpy(pOut->data(), clear.data(), clear.size());
    // The intermediate copy is wiped; the caller's string is then the one that holds the secret.
    OPENSSL_cleanse(clear.data(), clear.size());
    return S_OK;
}

}  // namespace ZkTorvane
