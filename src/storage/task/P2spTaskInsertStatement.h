// The P2spTask row of a committed P2SP task's insert (kInsertP2spTask), holding
// its values itself and binding them straight into the kept insert. Its cookie
// and request header are secrets it seals when the worker asks, just before
// binding. Built on the interface thread, sealed and bound on the serial DB
// worker; owned by the create command's list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/sql/StorageStatement.h"

namespace ZkTorvane {

// The P2spTask row's values as stored; an empty optional stores NULL.
struct P2spTaskRowValues {
    int64_t taskId = -1;
    int32_t resourceUsageStrategy = 0;
    int32_t resourceReportStrategy = 0;
    std::u16string cookie;  // up to its first NUL
    int32_t originResourceSupportRange = 0;
    int64_t receiveOriginResourceSize = 0;
    int32_t originResourceRetryInterval = -1;
    int32_t originResourceRetryTimes = -1;
    int32_t originResourceThreadCount = 5;
    int32_t downloadSpeedLimit = 0;
    int32_t fileNameFixed = 0;
    std::optional<std::vector<uint8_t>> httpRequestHeader;
    int32_t videoHeadFirstTime = -1;
    int32_t videoHeadFirstStatus = 0;
    std::optional<int64_t> resourceQuerySize;
};

class CP2spTaskInsertStatement final : public CStorageStatement {
public:
    explicit CP2spTaskInsertStatement(P2spTaskRowValues values);

    bool BindOwnValues(IStatementBinder& binder) const override;
    // The cookie and the header are secrets until SealSecrets has run.
    bool HasSecrets() const override;
    // Seals the cookie and the header unless empty (S_FALSE when neither
    // needed it), and the marked values as the base class does.
    [[nodiscard]] HRESULT SealSecrets(CSecretSealer& sealer) override;

private:
    P2spTaskRowValues m_values;
    bool m_sealed = false;
};

}  // namespace ZkTorvane
