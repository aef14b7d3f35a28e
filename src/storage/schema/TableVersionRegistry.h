// The kernel's statement set: it adds the schema check, run at the first
// verification, and the mapping of tables placed under numbered names. Before
// it writes anything the check refuses a file that is read-only, damaged
// (PRAGMA quick_check, or column names of the stored schema that look damaged)
// or cannot take a write (a probe, rolled back at once: a folder that refuses
// the journal). The check runs in a savepoint of its own ("SchemaCheck"): a
// failure undoes every change it made, so the file is left as it was found,
// and removes the journal the probe and the check made beside it.
// Its last step tries the key against the file's sealed values and refuses a
// file they do not open under (GetKeyResult answers kSecretKeyRefused). A lock
// another connection holds past the busy time-out refuses nothing: the check
// stops, writes nothing, leaves the journal alone (it may be the other
// connection's) and is run again by the next command (WasVerifyBusy). The
// kernel opens it on "TaskDb.dat". Serial DB worker, except where the statement
// set says otherwise.
#pragma once

#include <string>

#include "storage/sql/StatementSet.h"

namespace ZkTorvane {

class CTableVersionRegistry : public CStatementSet {
public:
    // True once the schema check has failed; the kernel reports it with its
    // "FatalError" event.
    bool IsSchemaFailed() const { return m_schemaFailed; }
    // What failed, for reports: empty while nothing has.
    const std::u16string& GetSchemaFailure() const { return m_failure; }

protected:
    bool Load() override;

private:
    bool Fail(std::u16string text);
    // The check stopped at a lock held elsewhere: no judgement on the file.
    bool Busy(const std::u16string& text);

    bool m_schemaFailed = false;
    std::u16string m_failure;
};

}  // namespace ZkTorvane
