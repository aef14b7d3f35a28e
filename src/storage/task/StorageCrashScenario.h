// Test and tool support: a process writing task rows is killed (SIGKILL) at an
// arbitrary moment, and the file is then checked the way the next start would
// find it. The writer commits groups of rows, a single row in autocommit or
// five rows in one savepoint, and reports each group through a pipe once its
// commit has returned; the check wants an intact file, every reported group
// whole, and no group in part. Header-only, so it stays out of the storage
// library. Used by one thread, which must be the process's only one (fork).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/ChildProcess.h"
#include "platform/sync/ThreadChecker.h"
#include "platform/text/Text.h"
#include "storage/schema/TableVersionRegistry.h"
#include "storage/sql/PreparedStatement.h"
#include "storage/sql/SqliteDatabase.h"
#include "storage/sql/StatementTable.h"
#include "storage/task/TaskRowSupport.h"

namespace ZkTorvane::testing {

// What `PRAGMA integrity_check` finds wrong with the open file; empty when it
// answers "ok".
inline std::string IntegrityProblem(CSqliteDatabase& db) {
    CQueryCursor integrity;
    std::u16string_view verdict;
    std::string problem;
    if (!integrity.Open(db.GetHandle(), u"PRAGMA integrity_check") || integrity.IsDone() ||
        !integrity.GetText(0, &verdict) || verdict != u"ok") {
        problem = "integrity_check: " + os::ToUtf8(verdict);
    }
    integrity.Finalize();
    return problem;
}

class CStorageCrashScenario {
public:
    explicit CStorageCrashScenario(std::u16string path) : m_path(std::move(path)) {}
    CStorageCrashScenario(const CStorageCrashScenario&) = delete;
    CStorageCrashScenario& operator=(const CStorageCrashScenario&) = delete;

    // One round on the file: a writer starts, is killed once it has reported
    // `reportsBeforeKill` groups, and the file is checked. Empty when all is
    // well, else what was wrong. The constructing thread.
    std::string RunRound(int reportsBeforeKill) {
        ZK_ASSERT_THREAD(m_thread);
        const os::KilledRun run = os::RunKilled(
            [this](os::ChildProcess::Reporter& reporter) { return Write(reporter); },
            {reportsBeforeKill, 0}, [this](int64_t group) { m_reported.insert(group); });
        if (!run.started) return "cannot start the writer";
        if (!run.killed)
            return "the writer ended before it was killed, exit code " +
                   std::to_string(run.exitCode);
        return Check();
    }

    // Groups reported committed over every round so far. The constructing thread.
    size_t GetReportedCount() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_reported.size();
    }

private:
    static constexpr int64_t kRowsPerGroupMax = 8;  // task ids group * 8 + k
    static constexpr int kMaxGroupsPerRound = 1000000;

    static int GroupSize(int64_t group) { return group % 2 ? 5 : 1; }

    // The writer, in the child: opens and checks the file as the kernel does, then
    // commits groups until it is killed. Its exit code names a failure.
    int Write(os::ChildProcess::Reporter& reporter) {
        CSqliteDatabase db;
        if (!db.Open(m_path)) return 2;
        CTableVersionRegistry set;
        set.Open(db.Detach(), true, StatementTable, SqlMacroTable);
        set.Verify();
        if (set.GetState() != CStatementSet::kVerified) return 3;
        CStorageStatement highest(StatementId::kSelectMaxTaskId);  // MAX(TaskId)
        if (!set.Execute(&highest)) return 4;
        int64_t maxId = -1;
        highest.GetRow(0).GetInt64(0, &maxId);
        const int64_t first = maxId < 0 ? 1 : maxId / kRowsPerGroupMax + 1;
        for (int64_t group = first; group < first + kMaxGroupsPerRound; ++group) {
            const int size = GroupSize(group);
            const bool batch = size > 1;
            if (batch && !set.BeginSavepoint(1)) return 5;
            for (int k = 0; k < size; ++k) {
                if (!InsertTask(set, group * kRowsPerGroupMax + k, u"http://a/b", u"file.bin",
                                static_cast<int32_t>(group))) {
                    return 6;
                }
            }
            if (batch && !set.CommitOutermostSavepoint(1)) return 7;
            if (!reporter.Write(&group, sizeof group)) return 8;
        }
        return 0;
    }

    // What the next start would find, read through a fresh connection (which
    // rolls back the journal of an interrupted commit first).
    std::string Check() const {
        CSqliteDatabase db;
        if (!db.Open(m_path)) return "cannot reopen the file";
        std::string problem = IntegrityProblem(db);
        std::map<int64_t, int64_t> stored;  // group -> rows
        CQueryCursor groups;
        if (problem.empty() &&
            !groups.Open(db.GetHandle(),
                         u"SELECT CategoryId, COUNT(*) FROM TaskBase GROUP BY CategoryId")) {
            problem = "cannot read the task rows";
        }
        while (problem.empty() && !groups.IsDone()) {
            int64_t group = 0;
            int64_t rows = 0;
            groups.GetInt64(0, &group);
            groups.GetInt64(1, &rows);
            stored[group] = rows;
            if (!groups.Next()) problem = "cannot read the task rows";
        }
        groups.Finalize();
        for (const auto& [group, rows] : stored) {
            if (problem.empty() && rows != GroupSize(group)) {
                problem = "group " + std::to_string(group) + " has " + std::to_string(rows) +
                          " of its " + std::to_string(GroupSize(group)) + " rows";
            }
        }
        for (int64_t group : m_reported) {
            if (problem.empty() && !stored.count(group))
                problem = "group " + std::to_string(group) + " was reported committed but is gone";
        }
        db.Close();
        return problem;
    }

    os::ThreadChecker m_thread;
    std::u16string m_path;
    std::set<int64_t> m_reported;
};

}  // namespace ZkTorvane::testing
