/*
 * Carries one P2spTask row from construction to the bound insert. The values are moved in,
 * SealSecrets replaces the cookie and the request header by their sealed forms in place, and
 * BindOwnValues then binds whatever the members hold. Sealing therefore has to come before
 * binding, or the plain texts would be stored.
 */
#include "storage/task/P2spTaskInsertStatement.h"

#include <utility>

#include "foundation/crypto/SecretSealer.h"
#include "storage/sql/StatementBinder.h"

namespace ZkTorvane {

CP2spTaskInsertStatement::CP2spTaskInsertStatement(P2spTaskRowValues values)
    : CStorageStatement(StatementId::kInsertP2spTask), m_values(std::move(values)) {}

// Looks at the flag and not at the values, so it is true before sealing even when cookie and
// header are both empty.
bool CP2spTaskInsertStatement::HasSecrets() const {
    return !m_sealed || CStorageStatement::HasSecrets();
}

HRESULT CP2spTaskInsertStatement::SealSecrets(CSecretSealer& sealer) {
    HRESULT result = S_FALSE;
    if (!m_sealed && !m_values.cookie.empty()) {
        std::u16string sealed;
        // Sealed into a local first, so a failure here leaves the cookie as it was.
        HRESULT hr = sealer.SealText(m_values.cookie, &sealed);
        if (FAILED(hr)) return hr;
        m_values.cookie = std::move(sealed);
        result = S_OK;
    }
    if (!m_sealed && m_values.httpRequestHeader && !m_values.httpRequestHeader->empty()) {
        std::vector<uint8_t> sealed;
        HRESULT hr = sealer.SealBlob(*m_values.httpRequestHeader, &sealed);
        if (FAILED(hr)) return hr;
        m_values.httpRequestHeader = std::move(sealed);
        result = S_OK;
    }
    // Set before the base class runs: if that fails, a repeated call does not seal the two values
    // a second time.
    m_sealed = true;
    const HRESULT marked = CStorageStatement::SealSecrets(sealer);
    if (FAILED(marked)) return marked;
    // S_OK when either side sealed something. With an empty cookie, a sealed header and S_FALSE
    // from the base class, the answer is S_OK.
    return marked == S_OK ? S_OK : result;
}

// Stops at the first bind that fails. An optional without a value skips its bind and counts as
// success, so the chain goes on.
bool CP2spTaskInsertStatement::BindOwnValues(IStatementBinder& b) const {
    const P2spTaskRowValues& v = m_values;
    // Placeholder ?n of kInsertP2spTask, in order.
    return b.BindInt64(1, v.taskId) && b.BindInt64(2, v.resourceUsageStrategy) &&
           b.BindInt64(3, v.resourceReportStrategy) &&
           b.BindText(4, v.cookie.c_str(), v.cookie.size()) &&
           b.BindInt64(5, v.originResourceSupportRange) &&
           b.BindInt64(6, v.receiveOriginResourceSize) &&
           b.BindInt64(7, v.originResourceRetryInterval) &&
           b.BindInt64(8, v.originResourceRetryTimes) &&
           b.BindInt64(9, v.originResourceThreadCount) && b.BindInt64(10, v.downloadSpeedLimit) &&
           b.BindInt64(11, v.fileNameFixed) &&
           (!v.httpRequestHeader ||
            b.BindBlob(12, v.httpRequestHeader->data(), v.httpRequestHeader->size())) &&
           b.BindInt64(13, v.videoHeadFirstTime) && b.BindInt64(14, v.videoHeadFirstStatus) &&
           (!v.resourceQuerySize || b.BindInt64(15, *v.resourceQuerySize));
}

}  // namespace ZkTorvane
