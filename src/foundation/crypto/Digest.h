// MD5 (RFC 1321) and SHA-1 (FIPS 180-1) through libcrypto, one-shot and
// incremental. A context is used by one thread at a time; the one-shot forms
// may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct evp_md_ctx_st;

namespace zk::win32 {

constexpr size_t kMd5DigestSize = 16;
constexpr size_t kSha1DigestSize = 20;

// Incremental digest state. Init starts a digest, Update feeds it, Final writes
// it and leaves the context to be started again. Every call answers false when
// libcrypto fails or the context was not started.
class DigestContext {
public:
    DigestContext(const DigestContext&) = delete;
    DigestContext& operator=(const DigestContext&) = delete;
    ~DigestContext();

    [[nodiscard]] bool Init();
    // A null data pointer is allowed only with a length of 0.
    [[nodiscard]] bool Update(const void* data, size_t length);
    // Writes the digest (16 or 20 bytes) to out.
    [[nodiscard]] bool Final(uint8_t* out);

protected:
    enum class Algorithm { kMd5, kSha1 };
    explicit DigestContext(Algorithm algorithm) : m_algorithm(algorithm) {}

private:
    const Algorithm m_algorithm;
    evp_md_ctx_st* m_ctx = nullptr;
    bool m_started = false;
};

class Md5Context final : public DigestContext {
public:
    Md5Context() : DigestContext(Algorithm::kMd5) {}
};

class Sha1Context final : public DigestContext {
public:
    Sha1Context() : DigestContext(Algorithm::kSha1) {}
};

// The named forms of Init, Update and Final; false for a null context.
[[nodiscard]] bool Md5Init(Md5Context* context);
[[nodiscard]] bool Md5Update(Md5Context* context, const void* data, size_t length);
[[nodiscard]] bool Md5Final(Md5Context* context, uint8_t* out);

[[nodiscard]] bool Sha1Init(Sha1Context* context);
[[nodiscard]] bool Sha1Update(Sha1Context* context, const void* data, size_t length);
[[nodiscard]] bool Sha1Final(Sha1Context* context, uint8_t* out);

// The MD5 of the data into 16 bytes at out. Does nothing (false) for null data,
// a length of 0 or a null out.
bool Md5Digest(const void* data, size_t length, uint8_t* out);
// The SHA-1 of the data into 20 bytes at out; false as for Md5Digest.
bool Sha1Digest(const void* data, size_t length, uint8_t* out);

}  // namespace zk::win32
