#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/crypto/AesCipher.h"
#include "foundation/crypto/UserInfoCipherKey.h"
#include "platform/Environment.h"
#include "platform/file/SecretFile.h"
#include "platform/text/Text.h"
#include "script/torvane/TorvaneMethodShapes.h"
#include "script/torvane/TorvaneOwnMethods.h"

namespace ZkTorvane::torvane_methods {

namespace {

constexpr size_t kSealingKeySize = 32;
constexpr size_t kBlockSize = 16;
// Where the kernel takes its sealing key from: the host's key file, else the
// one beside its task database (as the kernel's storage folder chooses it).
constexpr char kKeyFileVariable[] = "TORVANE_KEY_FILE";
constexpr char16_t kKeyFileName[] = u"TaskDb.key";

// Bytes that held a key or plain text, overwritten before they go.
class CWipedBytes {
public:
    CWipedBytes() = default;
    CWipedBytes(const CWipedBytes&) = delete;
    CWipedBytes& operator=(const CWipedBytes&) = delete;
    ~CWipedBytes() { std::fill(bytes.begin(), bytes.end(), uint8_t{0}); }
    std::vector<uint8_t> bytes;
};

// The kernel's sealing key into *pKey: false when there is none to read.
bool ReadSealingKey(ITorvane* kernel, CWipedBytes* pKey) {
    std::u16string path;
    const std::optional<std::string> hostKey = os::GetEnvironmentVariable(kKeyFileVariable);
    if (hostKey && !hostKey->empty()) {
        path = os::FromUtf8(*hostKey);
    } else {
        os::BSTR folder = nullptr;
        if (SUCCEEDED(kernel->GetStoragePath(&folder)) && os::SysStringLen(folder) > 0)
            path = std::u16string(folder, os::SysStringLen(folder)) + kKeyFileName;
        os::SysFreeString(folder);
    }
    return !path.empty() && os::ReadSecretFile(path, kSealingKeySize, &pKey->bytes);
}

// The cipher under the user-info key derived from the kernel's sealing key:
// false when there is no key.
bool PrepareCipher(ITorvane* kernel, zk::win32::AesCipher* pCipher) {
    CWipedBytes sealingKey;
    if (!ReadSealingKey(kernel, &sealingKey)) return false;
    std::string key = zk::win32::DeriveUserInfoCipherKey(sealingKey.bytes);
    const bool ready = key.size() == zk::win32::kUserInfoCipherKeySize &&
                       pCipher->SetKey(reinterpret_cast<const uint8_t*>(key.data()), 128) == 0;
    std::fill(key.begin(), key.end(), '\0');
    return ready;
}

// Deciphers AES-128-ECB text with its padding length in its last byte into
// *pText: false for a length that is not a multiple of 16, a padding byte
// outside 1 to 16, or plain text that is not UTF-8. Empty gives empty.
bool Decipher(const zk::win32::AesCipher& cipher, std::string_view ciphertext,
              std::u16string* pText) {
    if (ciphertext.empty()) {
        pText->clear();
        return true;
    }
    if (ciphertext.size() % kBlockSize != 0) return false;
    CWipedBytes plain;
    plain.bytes.resize(ciphertext.size());
    if (!cipher.DecryptBlocks(reinterpret_cast<const uint8_t*>(ciphertext.data()),
                              ciphertext.size(), plain.bytes.data()))
        return false;
    const uint8_t padding = plain.bytes.back();
    if (padding < 1 || padding > kBlockSize) return false;
    const std::string_view text(reinterpret_cast<const char*>(plain.bytes.data()),
                                plain.bytes.size() - padding);
    if (!IsWellFormedUtf8(text)) return false;
    *pText = os::FromUtf8(text);
    return true;
}

std::string_view CheckBytes(lua_State* L, int arg) {
    size_t length = 0;
    const char* bytes = luaL_checklstring(L, arg, &length);
    return std::string_view(bytes, length);
}

}  // namespace

// SetUserInfo(name, id, password): name and id enciphered (AES-128-ECB under
// the user-info key), the password as text. E_INVALIDARG, with nothing
// changed, for a ciphertext that does not decipher; E_ACCESSDENIED when a
// ciphertext is given and no key can be read.
int SetUserInfo(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    os::ComPtr<ITorvane10> face;
    if (!QueryKernelFace(holder, &face)) return 0;
    const std::string_view name = CheckBytes(L, 2);
    const std::string_view id = CheckBytes(L, 3);
    const std::u16string password = CheckScriptString(L, 4);
    zk::win32::AesCipher cipher;
    if ((!name.empty() || !id.empty()) && !PrepareCipher(holder->Kernel(), &cipher)) {
        PushResultCode(L, E_ACCESSDENIED);
        return 1;
    }
    std::u16string plainName;
    std::u16string plainId;
    const bool deciphered = Decipher(cipher, name, &plainName) && Decipher(cipher, id, &plainId);
    PushResultCode(L, deciphered
                          ? face->SetUserInfo(plainName.c_str(), plainId.c_str(), password.c_str())
                          : E_INVALIDARG);
    std::fill(plainName.begin(), plainName.end(), u'\0');
    std::fill(plainId.begin(), plainId.end(), u'\0');
    return 1;
}

}  // namespace ZkTorvane::torvane_methods
