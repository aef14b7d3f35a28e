/*
 * Keeps the fragments of a statement request, replaces its marked secrets by their sealed form
 * before binding, and sorts SQLite failures into damaged and locked files.
 */
#include "storage/sql/StorageStatement.h"

#include <sqlite3.h>

#include "foundation/crypto/SecretSealer.h"
#include "storage/sql/SqliteDatabase.h"

namespace ZkTorvane {

bool CStorageStatement::SetTextParam(int n, const CSqlFragment& fragment) {
    if (n <= 0 || !fragment.IsValid()) return false;
    // Setting a number again replaces its text, so each number has one entry and GetText finds the
    // latest.
    for (auto& [number, text] : m_fragments) {
        if (number == n) {
            text = fragment.GetText();
            return true;
        }
    }
    m_fragments.emplace_back(n, fragment.GetText());
    return true;
}

const std::u16string* CStorageStatement::GetText(int n) const {
    for (const auto& [number, text] : m_fragments) {
        if (number == n) return &text;
    }
    return nullptr;
}

HRESULT CStorageStatement::SealSecrets(CSecretSealer& sealer) {
    HRESULT result = S_FALSE;
    for (size_t index : m_secrets) {
        const CSqlValue* value = m_params.GetValue(index);
        if (!value) continue;
        if (const std::u16string* text = value->GetTextString(); text && !text->empty()) {
            std::u16string sealed;
            HRESULT hr = sealer.SealText(*text, &sealed);
            if (FAILED(hr)) return hr;
            m_params.SetText(index, std::move(sealed));
            result = S_OK;
        } else if (const std::vector<uint8_t>* blob = value->GetBlobVector();
                   blob && !blob->empty()) {
            std::vector<uint8_t> sealed;
            HRESULT hr = sealer.SealBlob(*blob, &sealed);
            if (FAILED(hr)) return hr;
            m_params.SetBlob(index, std::move(sealed));
            result = S_OK;
        }
    }
    // With the marks gone, another call finds nothing to do and returns S_FALSE instead of sealing
    // the sealed values again.
    m_secrets.clear();
    return result;
}

bool CStorageStatement::MetDamagedFile() const {
    // Extended result codes keep the primary code in the low byte: 267 (SQLITE_CORRUPT_VTAB) gives
    // 11, SQLITE_CORRUPT.
    const int primary = m_failure & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool CStorageStatement::MetBusyFile() const { return IsLockHeldElsewhere(m_failure); }

}  // namespace ZkTorvane
