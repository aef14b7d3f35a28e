// CUrlInfo: the value object behind IUrlInfo and its setting faces, and its
// conversion to and from the engine's URL record (te_url_record), which the P2SP
// download helper exchanges with the engine. Created and used on the interface
// thread; the last reference ends it.
#pragma once

#include <cstdint>
#include <string>

#include "family/url/UrlInfoInterfaces.h"
#include "foundation/KernelResults.h"
#include "platform/sync/ThreadChecker.h"
#include "transfer_engine.h"

namespace ZkTorvane {

constexpr uint32_t kNoCodePage = 0xFFFFFFFF;

class CUrlInfo : public IUrlInfoSetting, public IUrlInfoSetting2 {
public:
    using Interfaces = os::InterfaceMap<IUrlInfo, IUrlInfoSetting, IUrlInfo2, IUrlInfoSetting2>;

    // A new info in *ppInfo with one reference: empty for a null record, else with
    // the record's texts (each length cut to its field), port and code page. The
    // record is outside data: its lengths are never trusted. E_INVALIDARG unless
    // ppInfo is non-null and points to null; E_FAIL when the object cannot be made.
    // Interface thread.
    [[nodiscard]] static HRESULT CreateFromRecord(const te_url_record* record, IUrlInfo** ppInfo);

    HRESULT GetSchema(os::BSTR* pText) override;
    HRESULT GetUser(os::BSTR* pText) override;
    HRESULT GetPassword(os::BSTR* pText) override;
    HRESULT GetHostName(os::BSTR* pText) override;
    HRESULT GetPort(uint16_t* pPort) override;
    HRESULT GetPath(os::BSTR* pText) override;
    HRESULT SetSchema(const char16_t* text) override;
    HRESULT SetUser(const char16_t* text) override;
    HRESULT SetPassword(const char16_t* text) override;
    HRESULT SetHostName(const char16_t* text) override;
    HRESULT SetPort(uint16_t port) override;
    HRESULT SetPath(const char16_t* text) override;
    HRESULT GetCodePage(uint32_t* pCodePage) override;
    HRESULT SetCodePage(uint32_t codePage) override;

protected:
    CUrlInfo() = default;
    virtual ~CUrlInfo() = default;
    CUrlInfo(const CUrlInfo&) = delete;
    CUrlInfo& operator=(const CUrlInfo&) = delete;

private:
    HRESULT GetText(const std::u16string& text, os::BSTR* pText);
    HRESULT SetText(std::u16string* field, const char16_t* text);

    uint16_t m_port = 0;
    uint32_t m_codePage = kNoCodePage;
    std::u16string m_schema;
    std::u16string m_user;
    std::u16string m_password;
    std::u16string m_hostName;
    std::u16string m_path;
    os::ThreadChecker m_thread;  // the interface thread
};

// Fills the record from the info: it is zeroed, then path, host name, password,
// schema and user are copied in this order, each zero-filled to its field with its
// length beside it; then the port and the code page (IUrlInfo2, else kNoCodePage).
// Answers at the first text that does not fit (kUrlPathTooLong, ...), with the
// record filled so far. E_INVALIDARG for a null info or record; a getter's failure
// is answered as it is. Interface thread.
[[nodiscard]] HRESULT UrlInfoToRecord(IUrlInfo* info, te_url_record* record);

}  // namespace ZkTorvane
