/*
 * Runs the create commands of the three task families against a test database and reads the rows
 * back with plain SQL. The source doubles hand over prepared values and record what the command
 * tells them; Run submits a command and pumps until its source has heard the result. Later tests
 * take the key away, make a statement fail or damage the seed file, to pin down what is rolled
 * back and what stays. In the expected rows a column is followed by a bar, NULL reads as a tilde,
 * and an empty text or blob as nothing.
 */
#include "storage/task/TaskCreateCommand.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/command/SerialCommandQueue.h"
#include "foundation/crypto/Digest.h"
#include "platform/DebugOutput.h"
#include "platform/file/File.h"
#include "platform/text/Text.h"
#include "storage/ConfigurationStore.h"
#include "storage/StorageTestSupport.h"
#include "storage/task/SeedFileCopy.h"
#include "testing/CommandHost.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

constexpr int64_t kCounter = 5;
// The counter sits above the low 26 bits: (5 << 26) | 0x123 is 335544611, and shifting it back by
// 26 gives 5, the value expected as "MaxTaskId".
constexpr int64_t kTaskId = (kCounter << 26) | 0x123;

CHashId20 Id(uint8_t fill) {
    uint8_t bytes[CHashId20::kSize];
    std::fill(std::begin(bytes), std::end(bytes), fill);
    return CHashId20(bytes, sizeof bytes);
}

// The upper-case hexadecimal form of `count` bytes of `fill`.
std::string Hex(uint8_t fill, size_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    // Appends the high digit, then the low one: a fill of 0xAB adds "AB" in each round.
    for (size_t i = 0; i < count; ++i) hex += {kDigits[fill >> 4], kDigits[fill & 15]};
    return hex;
}

// The common half of the task doubles: the TaskBase values the test hands the
// command, calls counted.
template <class I>
class SourceBase : public I {
public:
    using Interfaces = os::InterfaceMap<I, ITaskInsertSource>;
    TaskBaseInsertValues base;
    // Left null, the command would build no counter statement; the fixture's Source sets it.
    CConfigurationStore* store = nullptr;
    // Counts the completions that reported the rows as not kept.
    int rolledBack = 0;
    // 12345 stands for "not heard yet". Run waits for it to change, so no command may complete
    // with this value.
    HRESULT result = 12345;

    CConfigurationStore* GetConfigurationStore() override { return store; }
    void OnInsertCompleted(HRESULT hr, bool rowsKept) override {
        result = hr;
        rolledBack += rowsKept ? 0 : 1;
    }

protected:
    ~SourceBase() = default;
};

// Hands out a copy, so the command can move texts out of its own values while the test's stay
// whole.
class P2spSource : public SourceBase<IP2spTaskInsertSource> {
public:
    P2spTaskInsertValues values;
    void GetP2spValues(P2spTaskInsertValues* pValues) override { *pValues = values; }
};

// Records the calls about the seed file. The states are kept in order, because the tests check
// that 1, set while building, comes before 2 or 3, set by Finish.
class BtSource : public SourceBase<IBtTaskInsertSource> {
public:
    BtTaskInsertValues values;
    std::u16string folder;
    std::vector<uint32_t> states;
    std::u16string seedFile;
    int copied = 0;
    int32_t failureCode = 0;
    void GetBtValues(BtTaskInsertValues* pValues) override { *pValues = values; }
    std::u16string GetBtConfigurationFolder() override { return folder; }
    void SetSeedFileCopyState(uint32_t state) override { states.push_back(state); }
    void UpdateSeedFile(const std::u16string& path) override { seedFile = path; }
    void OnSeedFileCopied() override { ++copied; }
    void OnSeedFileCopyFailed(int32_t code) override { failureCode = code; }
};

class EmuleSource : public SourceBase<IEmuleTaskInsertSource> {
public:
    EmuleTaskInsertValues values;
    void GetEmuleValues(EmuleTaskInsertValues* pValues) override { *pValues = values; }
};

// A pending command of one task that counts how often it is asked to absorb.
class AskedCommand final : public CStorageCommand {
public:
    AskedCommand(uint64_t task, int* asked) : m_task(task), m_asked(asked) {}
    uint32_t GetFlags() override { return kCommandAbsorbsAny; }
    int GetAbsorptionKey(uint64_t* pKey) override {
        *pKey = m_task;
        return 1;
    }
    int TryAbsorb(CCommand*) override {
        ++*m_asked;
        // Declining lets the search go on, so the counters show how many commands were asked, not
        // just the first one.
        return 0;
    }

private:
    const uint64_t m_task;
    int* const m_asked;
};

class TaskCreateCommandTest : public ::testing::Test {
protected:
    // The store and the host both work on the database's statement set, so the database is opened
    // first, and the host gets the set before its own Init.
    void SetUp() override {
        ASSERT_TRUE(m_db.OpenVerified());
        ASSERT_TRUE(m_store.Init(&m_db.set, StatementId::kSelectConfiguration,
                                 StatementId::kInsertConfiguration,
                                 StatementId::kUpdateConfiguration));
        m_host.SetStatementSet(&m_db.set);
        ASSERT_TRUE(m_host.Init());
    }
    template <class S>
    os::ComPtr<S> Source() {
        auto source = os::ComObject<S>::Create();
        // Every source starts with the same id. A test that inserts more than once gives the next
        // task another id or deletes the rows first.
        source->base.taskId = kTaskId;
        source->store = &m_store;
        return source;
    }
    // Submits and waits for the completion; answers the result the source heard.
    template <class S>
    HRESULT Run(CCommand* command, S* source) {
        // Reset before Submit, so that the result of an earlier run cannot end the wait. After
        // Submit the executor owns the command, so only the source is looked at from here on.
        source->result = 12345;
        EXPECT_EQ(m_host.executor().Submit(command), S_OK);
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return source->result != 12345; }));
        return source->result;
    }
    HRESULT InsertP2sp(P2spSource* source) {
        auto* command = new CP2spTaskSaveCommand;
        // The builder takes the values as an rvalue; passing a copy leaves source->base usable.
        EXPECT_EQ(command->BuildP2spTaskInsert(source, TaskBaseInsertValues(source->base)), S_OK);
        return Run(command, source);
    }
    // The rows as QueryRows gives them, without the terminator every bound text
    // is stored with.
    std::string Rows(const std::string& sql) {
        std::string rows = testing::QueryRows(m_db.db(), sql);
        // Only for comparing with readable strings. A test about the terminators themselves calls
        // QueryRows directly.
        std::erase(rows, '\0');
        return rows;
    }
    // The stored text or blob of one column of the task's row, opened.
    std::vector<uint8_t> OpenedBlob(const std::string& table, const std::string& column) {
        sqlite3_stmt* st = nullptr;
        std::vector<uint8_t> stored;
        const std::string sql = "SELECT " + column + " FROM " + table;
        if (sqlite3_prepare_v2(m_db.db(), sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(st, 0));
            // The bytes are copied before sqlite3_finalize, which ends the life of the pointer
            // SQLite gave out.
            stored.assign(bytes, bytes + sqlite3_column_bytes(st, 0));
        }
        sqlite3_finalize(st);
        std::vector<uint8_t> clear;
        // A value stored in the clear fails here, so each use of this helper also proves that the
        // column was sealed.
        EXPECT_TRUE(CSecretSealer::IsSealedBlob(stored)) << column;
        EXPECT_EQ(m_db.set.GetSealer().OpenBlob(stored, &clear), S_OK);
        return clear;
    }

    // Members are destroyed in reverse order: the host goes first, then the store, and the
    // database they both use last.
    testing::TestDatabase m_db;
    CConfigurationStore m_store;
    zk::testing::CommandHost m_host;
};

// The plain numbers run from 10 to 17, 21 to 25 and 31 to 39, each used once, so two columns bound
// in the wrong order show up in the comparison.
TEST_F(TaskCreateCommandTest, P2spInsertWritesEveryColumnAndTheCounter) {
    auto source = Source<P2spSource>();
    TaskBaseInsertValues& b = source->base;
    b.type = 1;
    b.status = 1;
    b.basicFlags = 0x08 | 0x20;
    // 5 << 24 is 83886080; the negative value has to come back with its sign, as -83886080.
    b.removingToRecycleTime = -(int64_t{5} << 24);
    b.categoryId = 4;
    b.savePath = u"/d/";
    b.totalReceiveSize = 10;
    b.totalSendSize = 11;
    b.totalReceiveValidSize = 12;
    b.creationTime = 13;
    b.recordFlags = 1;
    b.resourceSize = 14;
    b.name = u"n";
    b.description = u"desc";
    b.fileSafetyFlag = 2;
    // Above the range of a signed 32-bit integer: the column reads 0x80000007 - 2^32 =
    // -2147483641.
    b.ownerProductId = 0x80000007;
    b.downloadingPeriod = 15;
    b.failureErrorCode = 16;
    b.creationRequestType = 3;
    b.extraFlags = 1 | 2 | 4;
    b.specialType = 6;
    b.consumedVipSize = 17;
    b.blockInfo = {1, 2};
    b.channelReceiveSizes = {21, 22, 23, 24, 25};
    // Given with kind bit 4 before kind bit 1, while the blob checked below holds them in rising
    // order.
    b.proxies = {{4, {9, 9}}, {1, {8}}};
    // The length is passed because the data has a NUL inside. This column is a blob, so nothing is
    // cut and it reads 750064.
    b.userData = std::string("u\0d", 3);
    P2spTaskInsertValues& p = source->values;
    p.url = u"http://h/f";
    p.referenceUrl = u"http://h/";
    p.urlCodePage = 936;
    p.referenceUrlCodePage = 65001;
    p.cid = Id(0xAA);
    p.namingType = 2;
    // Both bits the P2spTask row reads: 2 for OriginResourceSupportRange and 16 for FileNameFixed,
    // each expected as 1.
    p.taskFlags = 2 | 16;
    P2spTaskInsertValues::Extra extra;
    extra.resourceQueryCid = Id(0xBB);
    extra.resourceQuerySize = 31;
    extra.statisticsReferenceUrl = u"s";
    extra.statisticsReferenceUrlCodePage = 1;
    extra.resourceUsageStrategy = 32;
    extra.resourceReportStrategy = 33;
    extra.cookie = u"SID=secret";
    extra.receiveOriginResourceSize = 34;
    extra.originResourceRetryInterval = 35;
    extra.originResourceRetryTimes = 36;
    extra.originResourceThreadCount = 37;
    extra.downloadSpeedLimit = 38;
    extra.httpRequestHeader = u"X-Auth: secret";
    extra.optionalChannelDataSize = {7};
    extra.headFirst = HeadFirstValues{39, 1};
    p.extra = extra;

    EXPECT_EQ(InsertP2sp(source.Get()), S_OK);
    EXPECT_EQ(source->rolledBack, 0);
    // Gcid was never set and reads as a tilde, while Cid and ResourceQueryCid give 20 bytes each,
    // 40 hexadecimal digits.
    EXPECT_EQ(Rows("SELECT TaskId,Type,Status,StatusChangeTime,SavePath,TotalReceiveSize,"
                   "TotalSendSize,TotalReceiveValidSize,TotalUploadSize,CreationTime,FileCreated,"
                   "CompletionTime,DownloadingPeriod,RemovingToRecycleTime,FailureErrorCode,Url,"
                   "ReferenceUrl,ResourceSize,Name,hex(Cid),Gcid,Description,CategoryId,"
                   "hex(ResourceQueryCid),CreationRequestType,StartMode,NamingType,"
                   "StatisticsReferenceUrl,UserRead,FileSafetyFlag,Playable,hex(BlockInfo),"
                   "OpenOnComplete,SpecialType FROM TaskBase"),
              std::to_string(kTaskId) +
                  "|1|1|0|/d/|10|11|12|0|13|1|0|15|-83886080|16|http://h/f|http://h/|14|n|" +
                  std::string(40, 'A') + "|~|desc|4|" + std::string(40, 'B') +
                  "|3|0|2|s|1|2|1|0102|1|6");
    EXPECT_EQ(Rows("SELECT OriginReceiveSize,P2pReceiveSize,P2sReceiveSize,OfflineReceiveSize,"
                   "VipReceiveSize,VipResourceEnableNecessary,ConsumedVipSize,Forbidden,"
                   "hex(OptionalChannelDataSize),OwnerProductId,hex(UserData),UrlCodePage,"
                   "ReferenceUrlCodePage,StatisticsReferenceUrlCodePage FROM TaskBase"),
              "21|22|23|24|25|1|17|1|07|-2147483641|750064|936|65001|1");
    // Each entry is a little-endian length, the kind bit and the bytes, and the length counts
    // itself: 4 + 4 + 1 = 9 for the first, 4 + 4 + 2 = 10 for the second.
    EXPECT_EQ(OpenedBlob("TaskBase", "Proxy"),
              (std::vector<uint8_t>{9, 0, 0, 0, 1, 0, 0, 0, 8,  //
                                    10, 0, 0, 0, 4, 0, 0, 0, 9, 9}));
    EXPECT_EQ(Rows("SELECT TaskId,ResourceUsageStrategy,ResourceReportStrategy,AccountNeeded,"
                   "UserName,Password,UseOriginResourceOnly,OriginResourceSupportRange,"
                   "ReceiveOriginResourceSize,OriginResourceRetryInterval,OriginResourceRetryTimes,"
                   "OriginResourceThreadCount,DownloadSpeedLimit,FileNameFixed,VideoHeadFirstTime,"
                   "VideoHeadFirstStatus,ResourceQuerySize FROM P2spTask"),
              std::to_string(kTaskId) + "|32|33|0|||0|1|34|35|36|37|38|1|39|1|31");
    // The header is sealed as a blob and opened with OpenBlob; the cookie below is sealed as text
    // and needs OpenText.
    const std::vector<uint8_t> header = OpenedBlob("P2spTask", "HttpRequestHeader");
    EXPECT_EQ(std::string(header.begin(), header.end()), "X-Auth: secret");
    std::u16string cookie;
    EXPECT_EQ(
        m_db.set.GetSealer().OpenText(os::FromUtf8(Rows("SELECT Cookie FROM P2spTask")), &cookie),
        S_OK);
    EXPECT_EQ(cookie, u"SID=secret");
    int64_t stored = 0;
    // Read through the store, which has to know the raised counter once the insert is kept.
    EXPECT_TRUE(m_store.Get(u"MaxTaskId", &stored));
    EXPECT_EQ(stored, kCounter);
}

// Texts are stored as their characters up to the first NUL and one NUL after
// them; the empty text stays empty (UTF-16le bytes below).
TEST_F(TaskCreateCommandTest, ANewCreateAsksOnlyItsOwnTasksPendingCommands) {
    os::Event stop(true, false);
    CSerialCommandQueue queue;
    ASSERT_TRUE(queue.Init(&stop));
    int othersAsked = 0;
    int ownAsked = 0;
    // The ASSERT in this lambda leaves only the lambda, not the test; a push that failed would
    // show in the counts below.
    const auto push = [&](uint64_t task, int* asked) {
        std::unique_ptr<CCommand> command = std::make_unique<AskedCommand>(task, asked);
        ASSERT_TRUE(queue.Push(command, kCommandAbsorbsAny));
    };
    // Ids 1 to 100 all differ from kTaskId, so none of these commands shares the new command's
    // key.
    for (uint64_t task = 1; task <= 100; ++task) push(task, &othersAsked);
    push(kTaskId, &ownAsked);
    auto source = Source<P2spSource>();
    auto create = std::make_unique<CP2spTaskSaveCommand>();
    ASSERT_EQ(create->BuildP2spTaskInsert(source.Get(), TaskBaseInsertValues(source->base)), S_OK);
    // The one command with the same key was asked and declined, so no absorber is found. A walk
    // over the whole queue would have asked the 100 others too, and othersAsked would not be 0.
    EXPECT_FALSE(queue.FindAbsorber(create.get()));
    EXPECT_EQ(othersAsked, 0);
    EXPECT_EQ(ownAsked, 1);
}

TEST_F(TaskCreateCommandTest, StoredTextsEndWithOneNulAndStopAtTheFirst) {
    auto source = Source<P2spSource>();
    // The explicit length keeps the characters behind the NUL in the string; built from the
    // literal alone it would end at "ab" and test nothing.
    source->base.name = std::u16string(u"ab\0cd", 5);
    source->base.description = u"";
    source->values.url = u"u";
    source->values.extra = P2spTaskInsertValues::Extra{};
    source->values.extra->statisticsReferenceUrl = std::u16string(u"s\0t", 3);
    ASSERT_EQ(InsertP2sp(source.Get()), S_OK);
    // The cast shows the stored bytes, two for each character. "ab" gives 6100 6200 and the
    // terminator 0000; "s\0t" ends after the s as 7300 0000; the empty description is a text of no
    // bytes, without a terminator.
    EXPECT_EQ(testing::QueryRows(m_db.db(),
                                 "SELECT hex(CAST(Name AS BLOB)),typeof(Description),"
                                 "hex(CAST(Description AS BLOB)),hex(CAST(Url AS BLOB)),"
                                 "hex(CAST(StatisticsReferenceUrl AS BLOB)) FROM TaskBase"),
              "610062000000|text||75000000|73000000");
}

TEST_F(TaskCreateCommandTest, BackgroundP2spTaskWithoutExtraTakesTheDefaults) {
    auto source = Source<P2spSource>();
    source->base.removingToRecycleTime = -1;
    EXPECT_EQ(InsertP2sp(source.Get()), S_OK);
    // The missing extra leaves the query id and the channel data NULL, and the family defaults
    // give naming type 1 and code page -1. The URL was never set either, but is stored as an empty
    // text.
    EXPECT_EQ(Rows("SELECT RemovingToRecycleTime,Url,Cid,ResourceQueryCid,NamingType,"
                   "OptionalChannelDataSize,UrlCodePage,hex(UserData) FROM TaskBase"),
              "-1||~|~|1|~|-1|");
    // Empty secrets are stored empty: a task without any needs no key.
    EXPECT_EQ(Rows("SELECT typeof(Proxy),length(Proxy),typeof(Cookie),length(Cookie) "
                   "FROM TaskBase,P2spTask"),
              "blob|0|text|0");
    // The key file is made only when something has to be sealed, and this insert sealed nothing.
    EXPECT_FALSE(os::FileExists(m_db.dir.File(u"TaskDb.key")));
    // These are the defaults of P2spTaskRowValues: retries of -1, 5 threads, and NULL for the
    // request header and the query size. An extra that is present but empty stores an empty header
    // blob instead.
    EXPECT_EQ(Rows("SELECT ResourceUsageStrategy,ResourceReportStrategy,OriginResourceSupportRange,"
                   "ReceiveOriginResourceSize,OriginResourceRetryInterval,OriginResourceRetryTimes,"
                   "OriginResourceThreadCount,DownloadSpeedLimit,FileNameFixed,HttpRequestHeader,"
                   "VideoHeadFirstTime,VideoHeadFirstStatus,ResourceQuerySize FROM P2spTask"),
              "0|0|0|0|-1|-1|5|0|0|~|-1|0|~");
}

// A key file left empty (a crash while it was being made) is reported at open;
// a task without secrets needs no key and still commits, the file kept as it is.
TEST_F(TaskCreateCommandTest, ATaskWithoutSecretsCommitsBesideAKeyFileThatIsNotAKey) {
    // The set is closed first, because the key file is looked at when the set opens; the empty
    // file has to be in place before that.
    m_db.set.Close();
    const std::u16string key = m_db.dir.File(u"TaskDb.key");
    testing::WriteFileBytes(key, {});
    ASSERT_TRUE(m_db.OpenVerified());
    EXPECT_EQ(m_db.set.GetKeyResult(), kSecretUnavailable);
    auto source = Source<P2spSource>();
    EXPECT_EQ(InsertP2sp(source.Get()), S_OK);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM TaskBase, P2spTask"), "1");
    // Still empty: neither opening nor inserting wrote a new key over it.
    EXPECT_EQ(os::GetFileSize(key), 0u);
}

// Without a key no secret is written: the insert fails whole, and the kept
// inserts then write a task without secrets with none of the refused values.
TEST_F(TaskCreateCommandTest, SecretsThatCannotBeSealedWriteNothing) {
    m_db.set.Close();
    testing::WriteFileBytes(m_db.dir.File(u"TaskDb.key"), {});
    ASSERT_TRUE(m_db.OpenVerified());
    ASSERT_EQ(m_db.set.GetKeyResult(), kSecretUnavailable);
    // One secret in each round: the proxy of the TaskBase row, then the cookie, then the request
    // header of the P2spTask row.
    for (int secret = 0; secret < 3; ++secret) {
        SCOPED_TRACE(secret);
        auto source = Source<P2spSource>();
        // Adds 0, 1 or 2 to the low bits, which changes the id but not the counter.
        source->base.taskId = kTaskId + secret;
        P2spTaskInsertValues::Extra extra;
        if (secret == 0) source->base.proxies = {{1, {8}}};
        if (secret == 1) extra.cookie = u"SID=secret";
        if (secret == 2) extra.httpRequestHeader = u"X-Auth: secret";
        source->values.extra = extra;
        EXPECT_EQ(InsertP2sp(source.Get()), E_FAIL);
        EXPECT_EQ(source->rolledBack, 1);
        // In the last two rounds the secret belongs to P2spTask, yet the TaskBase row must be
        // missing as well: the insert stands or falls as a whole.
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM TaskBase"), "0");
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM P2spTask"), "0");
    }
    // Reuses the id of the first round, which is free only because that round left no row. The
    // lengths of 0 below show that nothing bound for the refused tasks was carried into this one.
    auto plain = Source<P2spSource>();
    plain->values.extra = P2spTaskInsertValues::Extra{};
    EXPECT_EQ(InsertP2sp(plain.Get()), S_OK);
    EXPECT_EQ(Rows("SELECT length(Proxy),length(Cookie),length(HttpRequestHeader) "
                   "FROM TaskBase,P2spTask"),
              "0|0|0");
}

// "MaxTaskId" is a high-water mark: tasks committed out of order never lower it.
TEST_F(TaskCreateCommandTest, CounterIsWrittenOnlyAboveTheStoredOne) {
    struct Case {
        int64_t counter;
        const char* stored;
        // Three statements are the TaskBase row, the counter and the P2spTask row. 5 and then 7
        // raise the mark; 6 is below it and the second 7 equal to it, so both build two statements
        // and the stored value stays 7.
        size_t statements;  // with the counter's, or without
    } cases[] = {{5, "5", 3}, {7, "7", 3}, {6, "7", 2}, {7, "7", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        auto source = Source<P2spSource>();
        source->base.taskId = (c.counter << 26) | 1;
        auto* command = new CP2spTaskSaveCommand;
        ASSERT_EQ(command->BuildP2spTaskInsert(source.Get(), TaskBaseInsertValues(source->base)),
                  S_OK);
        // Counted before Run, since the executor owns the command once it is submitted.
        const size_t statements = command->GetStatements().size();
        EXPECT_EQ(Run(command, source.Get()), S_OK);
        EXPECT_EQ(
            Rows("SELECT ValueBigint FROM Configuration WHERE substr(KeyName, 1, 9)='MaxTaskId'"),
            c.stored);
        EXPECT_EQ(statements, c.statements);
        // Clears the task rows only. The counter has to survive from round to round, as each case
        // builds on the mark the one before left.
        testing::Exec(m_db.db(), "DELETE FROM TaskBase; DELETE FROM P2spTask");
    }
}

// A rolled-back insert leaves no row and uncommits the task, so that it can be
// committed again; the counter's cache stays behind with the file.
TEST_F(TaskCreateCommandTest, RolledBackInsertTellsTheSourceAndIsTraced) {
    // The trigger refuses the second table, so the TaskBase insert has already run when the
    // failure comes. Its row can only be gone afterwards if the whole list was rolled back.
    ASSERT_TRUE(testing::Exec(m_db.db(),
                              "CREATE TRIGGER Refuse BEFORE INSERT ON P2spTask "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    auto source = Source<P2spSource>();
    std::vector<std::u16string> trace;
    const os::DebugSink previous =
        os::SetDebugSink([&](std::u16string_view line) { trace.emplace_back(line); });
    EXPECT_EQ(InsertP2sp(source.Get()), E_FAIL);
    // Put back before the ASSERT below, which may leave the test: the sink writes to a local
    // vector and must not outlive it.
    os::SetDebugSink(previous);
    EXPECT_EQ(source->rolledBack, 1);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_NE(trace[0].find(u"CTaskCreateCommand : the write of task "), std::u16string::npos);
    // 0x80004005 is E_FAIL, the result the source heard.
    EXPECT_NE(trace[0].find(u" was not kept : 0x80004005"), std::u16string::npos);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM TaskBase"), "0");
    int64_t stored = 0;
    // The store must not report the counter either, or the next task with counter 5 would build no
    // statement for a mark the file never got.
    EXPECT_FALSE(m_store.Get(u"MaxTaskId", &stored));
}

// A TaskBase value that cannot be bound fails the insert as a failed statement
// does: nothing of it stays, and the source hears it.
TEST_F(TaskCreateCommandTest, ATaskBaseValueThatCannotBeBoundWritesNothing) {
    auto first = Source<P2spSource>();
    ASSERT_EQ(InsertP2sp(first.Get()), S_OK);
    // The inserts are prepared now; a text past 2,000 bytes no longer binds.
    sqlite3_limit(m_db.db(), SQLITE_LIMIT_LENGTH, 2000);
    auto second = Source<P2spSource>();
    // Adding 1 << 26 raises the counter from 5 to 6, so this insert also carries a counter
    // statement that has to be undone.
    second->base.taskId = kTaskId + (int64_t{1} << 26);
    // 2,000 UTF-16 characters take 4,000 bytes, twice the limit set above.
    second->base.name = std::u16string(2000, u'n');
    EXPECT_EQ(InsertP2sp(second.Get()), E_FAIL);
    EXPECT_EQ(second->rolledBack, 1);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM TaskBase"), "1");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM P2spTask"), "1");
    int64_t stored = 0;
    EXPECT_TRUE(m_store.Get(u"MaxTaskId", &stored));
    // Checked in the store and, on the next line, in the file: both have to stay at the first
    // task's 5.
    EXPECT_EQ(stored, kCounter);
    EXPECT_EQ(Rows("SELECT ValueBigint FROM Configuration"), "5");
}

TEST_F(TaskCreateCommandTest, EmuleInsertWritesItsRows) {
    auto source = Source<EmuleSource>();
    source->base.type = 3;
    EmuleTaskInsertValues& e = source->values;
    // The link holds bars of its own, so the expected row below has more bars than columns.
    e.link = u"ed2k://|file|a|1|00|/";
    e.referenceUrl = u"r";
    e.statisticsReferenceUrl = u"s";
    e.gcid = Id(0x01);
    e.fileHash.fill(0xCD);
    e.configureFilePath = u"/d/a.emule.vd";
    auto* command = new CEmuleTaskSaveCommand;
    ASSERT_EQ(command->BuildEmuleTaskInsert(source.Get(), TaskBaseInsertValues(source->base)),
              S_OK);
    EXPECT_EQ(Run(command, source.Get()), S_OK);
    // Cid was not set and is NULL; the naming type 1 and code page -1 are the defaults this family
    // never changes.
    EXPECT_EQ(Rows("SELECT Type,Url,ReferenceUrl,StatisticsReferenceUrl,Cid,hex(Gcid),NamingType,"
                   "UrlCodePage FROM TaskBase"),
              "3|ed2k://|file|a|1|00|/|r|s|~|" + Hex(0x01, 20) + "|1|-1");
    // The hash is 16 bytes long, unlike the 20-byte ids, and the missing head-first values read as
    // -1 and 0.
    EXPECT_EQ(Rows("SELECT TaskId,hex(FileHash),ConfigureFilePath,VideoHeadFirstTime,"
                   "VideoHeadFirstStatus FROM EmuleTask"),
              std::to_string(kTaskId) + "|" + Hex(0xCD, 16) + "|/d/a.emule.vd|-1|0");
}

class BtTaskSaveCommandTest : public TaskCreateCommandTest {
protected:
    os::ComPtr<BtSource> Bt() {
        auto source = Source<BtSource>();
        source->base.type = 2;
        BtTaskInsertValues& v = source->values;
        v.seedUrl = u"magnet:?xt";
        v.infoHash = Id(0xAB);
        // Only the path is set here. Whether a file exists there is left to each test, as that
        // decides the outcome of the copy.
        v.seedFilePath = m_db.dir.File(u"in.torrent");
        // The second number has four different bytes, so the blob shows its layout: 02000000 for
        // the 2, then 04030201, lowest byte first.
        v.downloadFileOrder = {2, 0x01020304};
        v.trackerText = u"udp://a\nudp://b";
        v.displayName = u"show";
        BtFileInsertValues file;
        file.status = 1;
        file.primitiveIndex = 3;
        file.selected = 1;
        file.filePath = u"dir/";
        file.fileName = u"f";
        file.fileSize = 100;
        file.fileOffset = 200;
        file.receivedSize = 50;
        file.cid = Id(0x02);
        file.headFirst = HeadFirstValues{4, 2};
        // The second file has nothing but defaults, which shows what a row gets when the source
        // knows nothing about the file.
        v.files = {file, BtFileInsertValues{}};
        // The folder is not created here; the command has to make it before it copies.
        source->folder = m_db.dir.File(u"bt");
        return source;
    }
    HRESULT Insert(BtSource* source) {
        auto* command = new CBtTaskSaveCommand;
        EXPECT_EQ(command->BuildBtTaskInsert(source, TaskBaseInsertValues(source->base)), S_OK);
        return Run(command, source);
    }
    std::u16string Destination() const {
        // The name the command is expected to build: the 20 bytes of the info hash as 40
        // upper-case digits.
        return m_db.dir.File(u"bt/" + os::FromUtf8(Hex(0xAB, 20)) + u".torrent");
    }
};

TEST_F(BtTaskSaveCommandTest, CopiesTheSeedIntoTheFolderAndWritesItsRows) {
    auto source = Bt();
    ASSERT_TRUE(os::WriteFile(source->values.seedFilePath, "d4:infoe"));
    EXPECT_EQ(Insert(source.Get()), S_OK);
    // 1 was set while building, 2 by Finish after the copy; a 3 would mean the copy failed.
    EXPECT_EQ(source->states, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(source->copied, 1);
    EXPECT_EQ(source->seedFile, Destination());
    EXPECT_EQ(testing::ReadFileBytes(Destination()).size(), 8u);
    EXPECT_EQ(Rows("SELECT Type,Url,Cid,StatisticsReferenceUrl FROM TaskBase"), "2|magnet:?xt|~|");
    EXPECT_EQ(Rows("SELECT SeedFile,hex(InfoId),hex(DownloadFileOrderData),Tracker,DisplayName "
                   "FROM BtTask"),
              os::ToUtf8(Destination()) + "|" + Hex(0xAB, 20) +
                  "|0200000004030201|udp://a\nudp://b|show");
    // In the second row Visible is 1 although everything else is a default, because the command
    // sets it for each file. Both ids are NULL there, while the channel data is an empty blob, not
    // NULL.
    EXPECT_EQ(Rows("SELECT BtTaskId,Status,FileIndex,Visible,Download,FilePath,FileName,FileSize,"
                   "FileOffset,ReceivedSize,length(Cid),Gcid,OptionalChannelDataSize,"
                   "VideoHeadFirstTime,VideoHeadFirstStatus FROM BtFile ORDER BY BtFileId"),
              std::to_string(kTaskId) + "|1|3|1|1|dir/|f|100|200|50|20|~||4|2;" +
                  std::to_string(kTaskId) + "|0|0|1|0|||0|0|0|~|~||-1|0");
}

TEST_F(BtTaskSaveCommandTest, SeedKeptInPlaceCountsAsCopied) {
    struct Case {
        const char* name;
        bool keepInPlace;  // the extra's flag
        bool noFolder;     // the task manager has no configuration folder
    } cases[] = {
        {"kept in place", true, false},
        {"no folder", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both rounds insert the same task id, so the rows of the first one are removed.
        testing::Exec(m_db.db(), "DELETE FROM TaskBase; DELETE FROM BtTask; DELETE FROM BtFile");
        auto source = Bt();
        ASSERT_TRUE(os::WriteFile(source->values.seedFilePath, "new"));
        // The folder is still set in this round, so the flag alone has to keep the seed where it
        // is.
        if (c.keepInPlace) source->values.extraFlags = 2;
        if (c.noFolder) source->folder.clear();
        const std::u16string expected = source->values.seedFilePath;
        EXPECT_EQ(Insert(source.Get()), S_OK);
        // Nothing was copied, but source and destination are the same path, which CopySeedFile
        // answers with true.
        EXPECT_EQ(source->states, (std::vector<uint32_t>{1, 2}));
        EXPECT_EQ(source->seedFile, expected);
        EXPECT_EQ(Rows("SELECT SeedFile FROM BtTask"), os::ToUtf8(expected));
        EXPECT_EQ(testing::ReadFileBytes(expected).size(), 3u);
    }
}

// A file already at the destination (a copy cut by a crash, another torrent,
// a whole copy) is kept only when it is a whole copy of the task's torrent,
// whatever its trackers; else the source's bytes replace it. A part left by a
// crash is deleted.
TEST_F(BtTaskSaveCommandTest, AFileAtTheDestinationIsKeptOnlyWhenItIsAWholeCopy) {
    // Builds a small bencoded torrent. The tracker's length is computed, so trackers of different
    // lengths stay well-formed; the last two letters close the info dictionary and the outer one.
    const auto torrent = [](const std::string& tracker, const std::string& name) {
        return "d8:announce" + std::to_string(tracker.size()) + ":" + tracker +
               "4:infod6:lengthi5e4:name1:" + name +
               "12:piece lengthi16e6:pieces20:" + std::string(20, 'h') + "ee";
    };
    const std::string seed = torrent("http://a", "a");
    const std::string twin = torrent("http://b", "a");   // same info, same size
    const std::string other = torrent("http://a", "b");  // same size, another info
    // Loses its last three bytes, the end of the piece hashes and both closing letters, as a copy
    // broken off early would.
    const std::string cut = seed.substr(0, seed.size() - 3);
    // Starts behind the six characters "4:info" and runs to the end of the file. The digest below
    // leaves out the last byte, which closes the outer dictionary and is not part of the info.
    const std::string info = seed.substr(seed.find("4:info") + 6);
    uint8_t hash[CHashId20::kSize];
    ASSERT_TRUE(zk::win32::Sha1Digest(info.data(), info.size() - 1, hash));
    struct Case {
        const char* name;
        std::string existing;
        bool sourceThere;
        std::string expected;  // at the destination afterwards
        HRESULT result;
    } cases[] = {
        {"a whole copy is kept", twin, true, twin, S_OK},
        {"a cut copy is replaced", cut, true, seed, S_OK},
        {"an empty copy is replaced", "", true, seed, S_OK},
        {"another torrent of the same size is replaced", other, true, seed, S_OK},
        {"a whole copy with longer trackers is kept", torrent("http://bbb", "a"), true,
         torrent("http://bbb", "a"), S_OK},
        {"without its source a whole copy is kept", twin, false, twin, S_OK},
        {"without its source a cut copy is no copy", cut, false, cut, kSeedFileNotCopied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::Exec(m_db.db(), "DELETE FROM TaskBase; DELETE FROM BtTask; DELETE FROM BtFile");
        auto source = Bt();
        // The real hash is needed here: with the made-up one of Bt() no existing file could match
        // its torrent.
        source->values.infoHash = CHashId20(hash, sizeof hash);
        std::string hex;
        source->values.infoHash.ToHexString(&hex);
        const std::u16string destination = source->folder + u"/" + os::FromUtf8(hex) + u".torrent";
        const std::u16string part = destination + kSeedCopySuffix + u"a1B2c3";
        // The folder stays from round to round, so failing to create it is accepted when it is
        // already there.
        ASSERT_TRUE(os::CreateDirectory(source->folder) || os::DirectoryExists(source->folder));
        ASSERT_TRUE(os::WriteFile(destination, c.existing));
        // A leftover under the suffix the copy uses. It has to be gone after every round, even
        // when the existing copy is kept or the source is missing.
        ASSERT_TRUE(os::WriteFile(part, "left by a crash"));
        (void)os::DeleteFile(source->values.seedFilePath);
        if (c.sourceThere) {
            ASSERT_TRUE(os::WriteFile(source->values.seedFilePath, seed));
        }
        EXPECT_EQ(Insert(source.Get()), c.result);
        // A whole copy counts as copied even without its source; only the cut copy without a
        // source ends in state 3.
        EXPECT_EQ(source->states, (std::vector<uint32_t>{1, c.result == S_OK ? 2u : 3u}));
        EXPECT_EQ(source->seedFile, destination);
        const std::vector<char> bytes = testing::ReadFileBytes(destination);
        // The twin differs from the seed only in its tracker, so finding its bytes here proves it
        // was kept and not written again from the source.
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected);
        EXPECT_FALSE(os::FileExists(part));
    }
}

TEST_F(BtTaskSaveCommandTest, FailedCopyKeepsTheRowsAndReportsFailureCode) {
    auto source = Bt();  // no torrent at the source
    // The result reports the missing copy, while rolledBack below stays 0: the rows were kept
    // although the command did not succeed.
    EXPECT_EQ(Insert(source.Get()), kSeedFileNotCopied);
    EXPECT_EQ(source->states, (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(source->failureCode, kSeedCopyFailureCode);
    EXPECT_EQ(source->copied, 0);
    EXPECT_EQ(source->rolledBack, 0);
    // The row names the planned destination even though the copy never got there, since the path
    // was bound while building.
    EXPECT_EQ(Rows("SELECT SeedFile FROM BtTask"), os::ToUtf8(Destination()));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM BtFile"), "2");
}

}  // namespace
}  // namespace ZkTorvane
