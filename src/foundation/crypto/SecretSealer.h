// Seals the secrets a task row must give back later (cookies, request headers,
// proxy records with their passwords) with AES-256-GCM before they reach the
// file, and opens them again when they are read. One per database: its key is
// the host's, or the 32 bytes of the key file beside the database, read the
// first time a value is sealed or opened. The key file is made (mode 0600) only
// by a seal, and only once the open file's check has found that the database
// holds no sealed value and a look just before still finds none: a new key
// beside sealed values would orphan them.
// Any thread: the key is loaded once under the lock and never changes after.
//
// A sealed blob is the marker 7F 'Z' 'K' 'S' 01, a 12-byte nonce, the cipher
// text and the 16-byte tag; a sealed text is the marker's text form "\x7FZKS1:"
// followed by the same nonce, cipher text (of the UTF-16LE bytes) and tag in
// base64. A value without the marker was stored in the clear and opens as is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/KernelResults.h"
#include "platform/sync/Mutex.h"

namespace ZkTorvane {

// Answered when a sealed value fails its check (another key, damaged bytes) or
// when no key is available to seal with.
constexpr HRESULT kSecretUnavailable = E_ACCESSDENIED;

class CSecretSealer final {
public:
    static constexpr size_t kKeySize = 32;

    CSecretSealer() = default;
    CSecretSealer(const CSecretSealer&) = delete;
    CSecretSealer& operator=(const CSecretSealer&) = delete;

    // The host's key (kKeySize bytes); it replaces any key file. False for
    // another size, and once a key is held (set, or read from the key file) or
    // LoadKey has run: the file's check tried the key at hand, and values
    // sealed under two keys could not all be opened. Any thread.
    bool SetKey(std::span<const uint8_t> key);
    // The key file used when the host gives no key; an empty path forgets it.
    // Any thread.
    void SetKeyFile(std::u16string path);
    // Reads the key file now unless a key is at hand; never makes one; the key
    // is fixed from then on (SetKey refuses). S_OK
    // with a key at hand; S_FALSE without one (no key file set, or none on
    // disk); kSecretUnavailable when the key file is there but is not a key
    // (another size, unreadable, another user's or open to others). Any thread.
    [[nodiscard]] HRESULT LoadKey();
    // Lets a seal without a key make the missing key file while
    // holdsNoSealedValue answers true, asked just before the file is made (on
    // the sealing thread, under the sealer's lock: it must not call the
    // sealer). For a database found to hold no sealed value: another writer may
    // have stored some since. A key file that is there is never replaced. Any
    // thread.
    void AllowKeyFileCreation(std::function<bool()> holdsNoSealedValue);

    // S_OK and the sealed form; kSecretUnavailable without a key (output
    // cleared). An empty value is sealed too: callers that store values keep
    // empty ones empty (CStorageStatement::SealSecrets).
    [[nodiscard]] HRESULT SealBlob(std::span<const uint8_t> clear, std::vector<uint8_t>* pOut);
    [[nodiscard]] HRESULT SealText(std::u16string_view clear, std::u16string* pOut);
    // S_OK and the clear value: opened when sealed, the value itself when stored
    // in the clear. kSecretUnavailable (output cleared) for a sealed value that
    // does not open.
    [[nodiscard]] HRESULT OpenBlob(std::span<const uint8_t> stored, std::vector<uint8_t>* pOut);
    [[nodiscard]] HRESULT OpenText(std::u16string_view stored, std::u16string* pOut);

    static bool IsSealedBlob(std::span<const uint8_t> stored);
    static bool IsSealedText(std::u16string_view stored);
    // The markers every sealed blob and text start with, to find them in SQL.
    static std::span<const uint8_t> BlobMarker();
    static std::u16string_view TextMarker();

private:
    // The key, reading the key file the first time (and making it when create
    // and creation is allowed); false when there is none.
    bool GetKey(uint8_t (&key)[kKeySize], bool create);

    os::Mutex m_mutex;
    // Guarded by m_mutex:
    uint8_t m_key[kKeySize] GUARDED_BY(m_mutex) = {};
    bool m_hasKey GUARDED_BY(m_mutex) = false;
    bool m_keyLoaded GUARDED_BY(m_mutex) = false;  // LoadKey has run
    std::function<bool()> m_mayCreateKeyFile GUARDED_BY(m_mutex);
    std::u16string m_keyFile GUARDED_BY(m_mutex);
};

}  // namespace ZkTorvane
