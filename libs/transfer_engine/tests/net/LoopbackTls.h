// TLS for the loopback HTTP server: a self-signed certificate for 127.0.0.1
// made through libcrypto when the test starts, written as a PEM file the
// engine can trust, and a wrapper that serves each connection through libssl.
#pragma once

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <string>

#include "LoopbackHttpServer.h"

namespace te_test {

// Owns the SSL of one accepted connection but not the descriptor under it: SSL_set_fd attaches
// that without taking over its closing, so it stays open after the destructor.
class TlsConnection final : public Connection {
public:
    explicit TlsConnection(SSL* ssl) : m_ssl(ssl) {}
    ~TlsConnection() override {
        // Sends the close alert without waiting for the peer's, and has to come before the SSL is
        // freed.
        SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
    }
    ssize_t Recv(char* buffer, size_t size) override {
        const int n = SSL_read(m_ssl, buffer, int(size));
        // An orderly close by the peer also comes out as -1, so a caller never sees 0 for the end
        // of the stream.
        return n > 0 ? n : -1;
    }
    ssize_t Send(const char* data, size_t size) override {
        const int n = SSL_write(m_ssl, data, int(size));
        return n > 0 ? n : -1;
    }
    // SSL_read can decrypt a whole record and hand over only part of it; a 16384-byte record read
    // with a 4096-byte buffer leaves 12288 bytes here, which polling the descriptor would not
    // show.
    bool Buffered() const override { return SSL_pending(m_ssl) > 0; }

private:
    SSL* const m_ssl;
};

class LoopbackTls {
public:
    // Makes the key and certificate and writes the certificate to pemPath.
    explicit LoopbackTls(const std::string& pemPath) {
        m_key = EVP_EC_gen("P-256");
        m_cert = X509_new();
        // The field counts from zero, so 2 means X.509 v3, the version that allows the extensions
        // added below.
        X509_set_version(m_cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(m_cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(m_cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(m_cert), 86400);
        X509_set_pubkey(m_cert, m_key);
        X509_NAME* name = X509_get_subject_name(m_cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer equal to subject, signed with its own key, lets the PEM file serve as its own
        // trust anchor.
        X509_set_issuer_name(m_cert, name);
        AddExtension(NID_subject_alt_name, "IP:127.0.0.1");
        AddExtension(NID_basic_constraints, "critical,CA:TRUE");
        // The signature covers the names, dates, key and extensions, so it comes after all of
        // them.
        X509_sign(m_cert, m_key, EVP_sha256());
        if (FILE* pem = std::fopen(pemPath.c_str(), "w")) {
            PEM_write_X509(pem, m_cert);
            std::fclose(pem);
        }
        m_context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(m_context, m_cert);
        SSL_CTX_use_PrivateKey(m_context, m_key);
    }
    ~LoopbackTls() {
        SSL_CTX_free(m_context);
        X509_free(m_cert);
        EVP_PKEY_free(m_key);
    }
    LoopbackTls(const LoopbackTls&) = delete;
    LoopbackTls& operator=(const LoopbackTls&) = delete;

    // The returned function captures this, so the object must outlive whatever holds it. A failed
    // handshake gives null and leaves fd open.
    ConnectionWrapper Wrapper() {
        return [this](int fd) -> std::unique_ptr<Connection> {
            SSL* ssl = SSL_new(m_context);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) != 1) {
                SSL_free(ssl);
                return nullptr;
            }
            return std::make_unique<TlsConnection>(ssl);
        };
    }

private:
    void AddExtension(int nid, const char* value) {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, m_cert, m_cert, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        // X509_add_ext stores a copy, so the original is still freed here.
        X509_add_ext(m_cert, extension, -1);
        X509_EXTENSION_free(extension);
    }

    EVP_PKEY* m_key = nullptr;
    X509* m_cert = nullptr;
    SSL_CTX* m_context = nullptr;
};

}  // namespace te_test
