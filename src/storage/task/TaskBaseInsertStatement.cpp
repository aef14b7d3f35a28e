/*
 * Carries one TaskBase row from construction to the bound insert. Three groups of values are moved
 * in: those of the task, those of its family and the proxy blob. SealSecrets swaps the proxy for
 * its sealed form, and BindOwnValues later binds all three across 46 placeholders through small
 * helpers that handle absent values, flag bits and text length.
 */
#include "storage/task/TaskBaseInsertStatement.h"

#include <utility>

#include "foundation/crypto/SecretSealer.h"
#include "storage/sql/StatementBinder.h"

namespace ZkTorvane {
namespace {

// Reduces a flag to 0 or 1 for its column: Bit(0x28, 0x20) gives 1, not 32.
int32_t Bit(uint32_t word, uint32_t mask) { return (word & mask) ? 1 : 0; }

// Texts are stored up to their first NUL, as the update builders bind them.
bool Text(IStatementBinder& binder, int index, const std::u16string& text) {
    // Counts up to the first NUL instead of using size(): a string of a, b, NUL, c binds two
    // characters.
    return binder.BindText(index, text.c_str(), std::char_traits<char16_t>::length(text.c_str()));
}

// No value means no bind, and true keeps the caller's && chain going; false would be taken for a
// failed bind.
bool Text(IStatementBinder& binder, int index, const std::optional<std::u16string>& text) {
    return !text || Text(binder, index, *text);
}

bool Id(IStatementBinder& binder, int index, const std::optional<CHashId20>& id) {
    return !id || binder.BindBlob(index, id->Data(), CHashId20::kSize);
}

// An empty vector is still bound, with size 0 and a data() that may be null.
bool Blob(IStatementBinder& binder, int index, const std::vector<uint8_t>& bytes) {
    return binder.BindBlob(index, bytes.data(), bytes.size());
}

}  // namespace

CTaskBaseInsertStatement::CTaskBaseInsertStatement(TaskBaseInsertValues&& values,
                                                   TaskBaseFamilyColumns&& family,
                                                   std::vector<uint8_t>&& proxy)
    : CStorageStatement(StatementId::kInsertTaskBase),
      m_values(std::move(values)),
      m_family(std::move(family)),
      m_proxy(std::move(proxy)) {}

bool CTaskBaseInsertStatement::HasSecrets() const {
    // True until SealSecrets has got past the proxy, even for an empty one; from then on the base
    // class decides.
    return !m_proxySealed || CStorageStatement::HasSecrets();
}

HRESULT CTaskBaseInsertStatement::SealSecrets(CSecretSealer& sealer) {
    HRESULT result = S_FALSE;
    // An empty proxy is not sealed and is bound empty, and by itself leaves the result at S_FALSE.
    if (!m_proxySealed && !m_proxy.empty()) {
        std::vector<uint8_t> sealed;
        HRESULT hr = sealer.SealBlob(m_proxy, &sealed);
        if (FAILED(hr)) return hr;
        m_proxy = std::move(sealed);
        result = S_OK;
    }
    // Set before the marked values are sealed, so a call repeated after their failure does not
    // seal the proxy twice.
    m_proxySealed = true;
    const HRESULT marked = CStorageStatement::SealSecrets(sealer);
    if (FAILED(marked)) return marked;
    // One sealed value on either side is enough for S_OK; S_FALSE means that this call changed
    // nothing.
    return marked == S_OK ? S_OK : result;
}

// The index in each call ties a value to its column, so a change to the insert's placeholders has
// to be made here too. The first failing bind ends the chain. Flag columns do not follow bit
// order: with extraFlags 5, ?30 gets 0 while ?38 and ?40 get 1. ?8 is bound as 0 whatever the
// values are, and ?32 takes the proxy member, which must be sealed by then.
bool CTaskBaseInsertStatement::BindOwnValues(IStatementBinder& b) const {
    const TaskBaseInsertValues& v = m_values;
    const TaskBaseFamilyColumns& f = m_family;
    // Needs at least five entries: 0 to 4 go to ?33 to ?37.
    const auto& channels = v.channelReceiveSizes;
    // Placeholder ?n of kInsertTaskBase, in order.
    return b.BindInt64(1, v.taskId) && b.BindInt64(2, static_cast<int32_t>(v.type)) &&
           b.BindInt64(3, static_cast<int32_t>(v.status)) && Text(b, 4, v.savePath) &&
           b.BindInt64(5, v.totalReceiveSize) && b.BindInt64(6, v.totalSendSize) &&
           b.BindInt64(7, v.totalReceiveValidSize) && b.BindInt64(8, 0) &&
           b.BindInt64(9, v.creationTime) && b.BindInt64(10, Bit(v.recordFlags, 1)) &&
           b.BindInt64(11, v.downloadingPeriod) && b.BindInt64(12, v.removingToRecycleTime) &&
           b.BindInt64(13, v.failureErrorCode) && Text(b, 14, f.url) &&
           Text(b, 15, f.referenceUrl) && b.BindInt64(16, v.resourceSize) && Text(b, 17, v.name) &&
           Id(b, 18, f.cid) && Id(b, 19, f.gcid) && Text(b, 20, v.description) &&
           b.BindInt64(21, v.categoryId) && Id(b, 22, f.resourceQueryCid) &&
           b.BindInt64(23, v.creationRequestType) && b.BindInt64(24, f.namingType) &&
           Text(b, 25, f.statisticsReferenceUrl) && b.BindInt64(26, Bit(v.basicFlags, 0x08)) &&
           b.BindInt64(27, v.fileSafetyFlag) && b.BindInt64(28, Bit(v.basicFlags, 0x20)) &&
           Blob(b, 29, v.blockInfo) && b.BindInt64(30, Bit(v.extraFlags, 2)) &&
           b.BindInt64(31, v.specialType) && Blob(b, 32, m_proxy) && b.BindInt64(33, channels[0]) &&
           b.BindInt64(34, channels[1]) && b.BindInt64(35, channels[2]) &&
           b.BindInt64(36, channels[3]) && b.BindInt64(37, channels[4]) &&
           b.BindInt64(38, Bit(v.extraFlags, 1)) && b.BindInt64(39, v.consumedVipSize) &&
           b.BindInt64(40, Bit(v.extraFlags, 4)) &&
           (!f.optionalChannelDataSize || Blob(b, 41, *f.optionalChannelDataSize)) &&
           b.BindInt64(42, static_cast<int32_t>(v.ownerProductId)) &&
           // The saved bytes exactly, as the user-data update writes them: they
           // may hold zero bytes, and nothing is appended.
           b.BindBlob(43, reinterpret_cast<const uint8_t*>(v.userData.data()), v.userData.size()) &&
           b.BindInt64(44, f.urlCodePage) && b.BindInt64(45, f.referenceUrlCodePage) &&
           b.BindInt64(46, f.statisticsReferenceUrlCodePage);
}

}  // namespace ZkTorvane
