/*
 * Checks the task update commands against a real SQLite database. A builder call appends numbered
 * statements to a command, the fixture runs them through the database's statement set, and plain
 * SQL or the raw SQLite API reads the stored columns back. Other tests look only at return codes,
 * the file a command targets, or the bytes of a proxy blob. The queries spell out task 7, so they
 * depend on the rows inserted during setup and on the shared task constant meaning that same task.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "storage/task/TaskStorageCommand.h"
#include "storage/task/TaskStorageTestSupport.h"

namespace ZkTorvane {
namespace {

using testing::kTask;

// Twenty distinct, non-zero bytes, so a cid that is cut short, shifted or reordered cannot match
// by chance.
constexpr uint8_t kCid[20] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                              11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
// The same bytes in upper case, because SQLite's hex() returns upper-case digits and the results
// are compared as text.
constexpr const char* kCidHex = "0102030405060708090A0B0C0D0E0F1011121314";

// Gives each test its own database with task rows already in it, plus helpers to run a command and
// read back what it stored.
class TaskStorageUpdatesTest : public ::testing::Test {
protected:
    // The rows must exist before any command runs, since RunAll expects each statement to change
    // at least one row. A failed assertion here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(m_db.OpenVerified());
        ASSERT_TRUE(testing::InsertTaskRows(m_db));
    }
    // Runs every statement of the command straight through the set.
    void RunAll(CTaskStorageCommand& command) {
        // Goes through the statements in the order they were appended, and a failure does not stop
        // the later ones. The trace names the failing statement by its index.
        for (const auto& statement : command.GetStatements()) {
            SCOPED_TRACE(StatementIndex(statement->GetId()));
            EXPECT_TRUE(m_db.set.Execute(statement.get()));
            // An SQL UPDATE that matches no row still succeeds, so the row count is what proves
            // the statement found its target.
            EXPECT_GT(statement->GetChangedRows(), 0);
        }
    }
    // Lists the statement indexes in append order, so comparing the result checks the order as
    // well as the choice of statements.
    static std::vector<int32_t> Ids(const CTaskStorageCommand& command) {
        std::vector<int32_t> ids;
        for (const auto& statement : command.GetStatements())
            ids.push_back(StatementIndex(statement->GetId()));
        return ids;
    }
    std::string Rows(const std::string& sql) { return testing::QueryRows(m_db.db(), sql); }
    // The bytes of a column of task 7's row in `table`, as stored.
    std::vector<uint8_t> Stored(const std::string& table, const std::string& column) {
        // Starts as null because the finalize below is reached even when prepare fails, and
        // sqlite3_finalize does nothing with a null statement.
        sqlite3_stmt* st = nullptr;
        std::vector<uint8_t> bytes;
        const std::string sql = "SELECT " + column + " FROM " + table + " WHERE TaskId=7";
        if (sqlite3_prepare_v2(m_db.db(), sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            // The blob pointer belongs to the statement and dies with it, so the bytes are copied
            // before finalize. A NULL column gives no bytes and leaves the vector empty, just as a
            // missing row does.
            const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, 0));
            bytes.assign(p, p + sqlite3_column_bytes(st, 0));
        }
        sqlite3_finalize(st);
        return bytes;
    }
    // Reads a text column as UTF-16 and strips trailing zero units, so a terminator stored with
    // the text does not become part of the value handed on.
    std::u16string StoredText(const std::string& table, const std::string& column) {
        sqlite3_stmt* st = nullptr;
        std::u16string text;
        const std::string sql = "SELECT " + column + " FROM " + table + " WHERE TaskId=7";
        if (sqlite3_prepare_v2(m_db.db(), sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(st, 0));
            // sqlite3_column_bytes16 counts bytes, so the count is halved to get char16_t units.
            // It is asked after the text16 call, which has by then converted the value to UTF-16.
            text.assign(p, sqlite3_column_bytes16(st, 0) / 2);
        }
        sqlite3_finalize(st);
        while (!text.empty() && text.back() == 0) text.pop_back();
        return text;
    }

    testing::TestDatabase m_db;
};

// Table-driven: each case builds a command, checks its statement indexes, runs it and compares the
// stored columns. The cases share one database and may overwrite each other's columns, so each
// query runs straight after its own case.
TEST_F(TaskStorageUpdatesTest, EveryBuilderWritesItsColumns) {
    struct Case {
        const char* name;
        // Takes the base command type, so the generic lambdas below are instantiated with
        // CTaskStorageCommand& and reach the builders through it.
        std::function<HRESULT(CTaskStorageCommand&)> build;
        std::vector<int32_t> ids;
        std::string query;  // over task 7's rows
        std::string expected;
    };
    const std::vector<uint8_t> blocks = {0xAA, 0xBB};
    // One value per channel column, all different, so two swapped columns would show in the
    // result.
    const int64_t channels[5] = {1, 2, 3, 4, 5};
    // Both addresses end up in the single Tracker column, separated by a newline.
    const std::u16string trackers[] = {u"udp://a", u"http://b"};
    // The second value shows the byte order of the stored blob: 0x01020304 is expected as
    // 04030201, least significant byte first, after 01000000 for the 1.
    const uint32_t order[] = {1, 0x01020304};
    // Three file indexes that are not adjacent. The case expects one statement to cover them all.
    const uint32_t statuses[] = {0, 4, 9};
    const uint32_t selected[] = {1};
    const uint32_t deselected[] = {2, 3, 4};
    // Query tails for the three main tables. Text columns are read as substr(X,1,length(X))
    // because SQLite's length() stops at the first NUL character, which cuts off a stored
    // terminator.
    const std::string b = " FROM TaskBase WHERE TaskId=7";
    const std::string p = " FROM P2spTask WHERE TaskId=7";
    // BtFile holds a row per file and names its task BtTaskId, so most queries using this tail add
    // a condition that picks the file or files.
    const std::string f = " FROM BtFile WHERE BtTaskId=7";
    // clang-format off
    const Case cases[] = {
        {"url, null texts stored empty", [](auto& c) { return c.UpdateTaskBaseUrl(kTask, nullptr, u"http://r", 936, 0xFFFFFFFF); },
         {42}, "SELECT substr(Url,1,length(Url)),typeof(Url),substr(ReferenceUrl,1,length(ReferenceUrl)),UrlCodePage,ReferenceUrlCodePage" + b, "|text|http://r|936|-1"},
        {"retry", [](auto& c) { return c.UpdateP2spTaskOriginResourceRetryTimes(kTask, 3, 2000); },
         {43}, "SELECT OriginResourceRetryTimes,OriginResourceRetryInterval" + p, "3|2000"},
        {"strategies, threads, limit", [](auto& c) {
             (void)c.UpdateP2spTaskResourceUsageStrategy(kTask, 2);
             (void)c.UpdateP2spTaskResourceReportStrategy(kTask, 3);
             (void)c.UpdateP2spTaskOriginResourceThreadCount(kTask, 8);
             // Only this last result reaches the SUCCEEDED check. An earlier builder that appended
             // nothing is caught by the index list instead, which would lack its number.
             return c.UpdateP2spTaskDownloadSpeedLimit(kTask, 100); },
         {44, 45, 49, 50}, "SELECT ResourceUsageStrategy,ResourceReportStrategy,OriginResourceThreadCount,DownloadSpeedLimit" + p, "2|3|8|100"},
        {"resource query cid, both tables", [](auto& c) { return c.UpdateTaskBaseResourceQueryCid(kTask, kCid, 99); },
         {47}, "SELECT hex(b.ResourceQueryCid),p.ResourceQuerySize FROM TaskBase b,P2spTask p WHERE b.TaskId=7 AND p.TaskId=7", std::string(kCidHex) + "|99"},
        {"statistics url", [](auto& c) { return c.UpdateTaskBaseStatisticsReferenceUrl(kTask, u"http://s", 65001); },
         {48}, "SELECT substr(StatisticsReferenceUrl,1,length(StatisticsReferenceUrl)),StatisticsReferenceUrlCodePage" + b, "http://s|65001"},
        {"path, name, null description", [](auto& c) {
             (void)c.UpdateTaskBaseSavePath(kTask, u"/d");
             (void)c.UpdateTaskBaseName(kTask, u"n.bin");
             // A null description is stored as NULL, while the null url in the first case becomes
             // empty text. That is why typeof() is queried in both.
             return c.UpdateTaskBaseDescription(kTask, nullptr); },
         {54, 55, 59}, "SELECT substr(SavePath,1,length(SavePath)),substr(Name,1,length(Name)),typeof(Description)" + b, "/d|n.bin|null"},
        {"naming type, name fixed", [](auto& c) {
             (void)c.UpdateTaskBaseNamingType(kTask, 2);
             return c.UpdateP2spTaskFileNameFixed(kTask, 1); },
         {56, 57}, "SELECT b.NamingType,p.FileNameFixed FROM TaskBase b,P2spTask p WHERE b.TaskId=7 AND p.TaskId=7", "2|1"},
        {"null cid, gcid", [](auto& c) {
             (void)c.UpdateTaskBaseCid(kTask, nullptr);
             // typeof() is used for the null cid because hex() turns both NULL and an empty blob
             // into an empty string.
             return c.UpdateTaskBaseGcid(kTask, kCid); },
         {60, 61}, "SELECT typeof(Cid),hex(Gcid)" + b, std::string("null|") + kCidHex},
        {"status", [](auto& c) { return c.UpdateTaskBaseStatus(kTask, 5, 1234567890123); },
         {62}, "SELECT Status,StatusChangeTime" + b, "5|1234567890123"},
        {"created, size, completion", [](auto& c) {
             (void)c.UpdateTaskBaseFileCreated(kTask, 1);
             (void)c.UpdateTaskBaseResourceSize(kTask, int64_t{1} << 40);
             // 1 << 40 is 1099511627776, too large for 32 bits, so a size narrowed on its way to
             // the column would fail here.
             return c.UpdateTaskBaseCompletionTime(kTask, 77); },
         {63, 64, 68}, "SELECT FileCreated,ResourceSize,CompletionTime" + b, "1|1099511627776|77"},
        {"support range widened with its sign", [](auto& c) { return c.UpdateP2spTaskOriginResourceSupportRange(kTask, -1); },
         {65}, "SELECT OriginResourceSupportRange" + p, "-1"},
        {"transfer sizes", [](auto& c) { return c.UpdateTaskBaseTotalReceiveSize(kTask, 10, 9, 8, 7); },
         {66}, "SELECT TotalReceiveSize,TotalReceiveValidSize,TotalSendSize,DownloadingPeriod" + b, "10|9|8|7"},
        {"origin size", [](auto& c) { return c.UpdateP2spTaskReceiveOriginResourceSize(kTask, 55); },
         {67}, "SELECT ReceiveOriginResourceSize" + p, "55"},
        {"recycle time", [](auto& c) { return c.UpdateTaskBaseRemovingToRecycleTime(kTask, -1, 42); },
         {69}, "SELECT RemovingToRecycleTime,StatusChangeTime" + b, "-1|42"},
        {"flags", [](auto& c) {
             (void)c.UpdateTaskBaseUserRead(kTask, 1);
             (void)c.UpdateTaskBaseFileSafetyFlag(kTask, 2);
             (void)c.UpdateTaskBasePlayable(kTask, 1);
             (void)c.UpdateTaskBaseFailureErrorCode(kTask, 15);
             (void)c.UpdateTaskBaseOpenOnComplete(kTask, 1);
             (void)c.UpdateTaskBaseSpecialType(kTask, 3);
             (void)c.UpdateTaskBaseVipResourceEnableNecessary(kTask, 1);
             (void)c.UpdateTaskBaseForbidden(kTask, 1);
             (void)c.UpdateTaskBaseCreationRequestType(kTask, 4);
             return c.UpdateTaskBaseConsumedVipSize(kTask, int64_t{1} << 33); },
         {70, 71, 72, 73, 75, 76, 79, 80, 84, 85},
         "SELECT UserRead,FileSafetyFlag,Playable,FailureErrorCode,OpenOnComplete,SpecialType,VipResourceEnableNecessary,Forbidden,CreationRequestType,ConsumedVipSize" + b,
         "1|2|1|15|1|3|1|1|4|8589934592"},
        {"block info and channel sizes", [&](auto& c) { return c.UpdateTaskBaseBlockInfo(kTask, blocks, channels); },
         {74, 78}, "SELECT hex(BlockInfo),OriginReceiveSize,P2pReceiveSize,P2sReceiveSize,OfflineReceiveSize,VipReceiveSize" + b, "AABB|1|2|3|4|5"},
        {"channel data", [](auto& c) { return c.UpdateTaskBaseOptionalChannelDataSize(kTask, {1, 2, 3}); },
         {81}, "SELECT hex(OptionalChannelDataSize)" + b, "010203"},
        {"background owner", [](auto& c) { return c.UpdateTaskBaseOwnerProductId(kTask, 5, 1); },
         {82}, "SELECT OwnerProductId=0x80000005-0x100000000" + b, "1"},
        {"user data, exact bytes", [](auto& c) { return c.UpdateTaskBaseUserData(kTask, std::string("a\0bc", 4)); },
         {83}, "SELECT hex(UserData)" + b, "61006263"},
        {"trackers", [&](auto& c) { return c.UpdateBtTaskTracker(kTask, trackers); },
         {88}, "SELECT substr(Tracker,1,length(Tracker)) FROM BtTask WHERE TaskId=7", "udp://a\nhttp://b"},
        {"display name", [](auto& c) { return c.UpdateBtTaskDisplayName(kTask, u"Disp"); },
         {89}, "SELECT substr(DisplayName,1,length(DisplayName)) FROM BtTask WHERE TaskId=7", "Disp"},
        {"file size and offset", [](auto& c) { return c.UpdateBtFileSizeAndOffset(kTask, 4, 100, 200); },
         {91}, "SELECT FileSize,FileOffset" + f + " AND FileIndex=4", "100|200"},
        {"file status list", [&](auto& c) { return c.UpdateBtFileStatus(kTask, statuses, 2); },
         {92}, "SELECT group_concat(FileIndex)" + f + " AND Status=2", "0,4,9"},
        {"file received size", [](auto& c) { return c.UpdateBtFileReceivedSize(kTask, 3, 1000); },
         {93}, "SELECT ReceivedSize" + f + " AND FileIndex=3", "1000"},
        {"file ids", [](auto& c) { return c.UpdateBtFileCid(kTask, 2, kCid, nullptr); },
         {94}, "SELECT hex(Cid),typeof(Gcid)" + f + " AND FileIndex=2", std::string(kCidHex) + "|null"},
        {"file channel data", [](auto& c) { return c.UpdateBtFileOptionalChannelDataSize(kTask, 1, {9}); },
         {95}, "SELECT hex(OptionalChannelDataSize)" + f + " AND FileIndex=1", "09"},
        {"urls, null texts stored NULL", [](auto& c) { return c.UpdateTaskBaseUrls(kTask, u"u", nullptr, nullptr); },
         {96}, "SELECT substr(Url,1,length(Url)),typeof(ReferenceUrl),typeof(StatisticsReferenceUrl)" + b, "u|null|null"},
        {"file order", [&](auto& c) { return c.UpdateBtTaskDownloadFileOrderData(kTask, order); },
         {97}, "SELECT hex(DownloadFileOrderData) FROM BtTask WHERE TaskId=7", "0100000004030201"},
        {"selection: one selected, three deselected", [&](auto& c) { return c.UpdateBtFileDownloadSelection(kTask, selected, deselected); },
         {86, 87}, "SELECT group_concat(FileIndex||':'||Download)" + f, "1:1,2:0,3:0,4:0"},
        {"head-first of each family", [](auto& c) {
             (void)c.UpdateVideoHeadFirstTime(kTask, 0, 11, 1);
             (void)c.UpdateVideoHeadFirstStatus(kTask, 0, 12, 1);
             (void)c.UpdateVideoHeadFirstTime(kTask, 5, 21, 2);
             (void)c.UpdateVideoHeadFirstStatus(kTask, 5, 22, 2);
             (void)c.UpdateVideoHeadFirstTime(kTask, 9, 31, 3);
             // The last argument picks the table: 1 goes to P2spTask, 2 to the BtFile row of the
             // given file, 3 to EmuleTask. The indexes follow the order of the calls, hence 100
             // and 101 before 98 and 99.
             return c.UpdateVideoHeadFirstStatus(kTask, 9, 32, 3); },
         {100, 101, 98, 99, 102, 103},
         "SELECT p.VideoHeadFirstTime,p.VideoHeadFirstStatus,f.VideoHeadFirstTime,f.VideoHeadFirstStatus,e.VideoHeadFirstTime,e.VideoHeadFirstStatus "
         "FROM P2spTask p,BtFile f,EmuleTask e WHERE p.TaskId=7 AND f.BtTaskId=7 AND f.FileIndex=5 AND e.TaskId=7", "11|12|21|22|31|32"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new command per case, so the index list holds that case's statements alone.
        CTaskUpdateCommand command(0);
        EXPECT_TRUE(SUCCEEDED(c.build(command)));
        EXPECT_EQ(command.GetTaskId(), kTask);
        EXPECT_EQ(Ids(command), c.ids);
        RunAll(command);
        EXPECT_EQ(Rows(c.query), c.expected);
    }
}

// Pins the exact codes for empty or unusable input. S_OK and S_FALSE both count as success, so
// SUCCEEDED could not tell them apart.
TEST_F(TaskStorageUpdatesTest, BuildersThatAppendNothingSaySo) {
    CTaskUpdateCommand command(0);
    EXPECT_EQ(command.UpdateBtFileDownload(kTask, {}, 1), S_OK);
    EXPECT_EQ(command.UpdateBtFileDownloadSelection(kTask, {}, {}), S_FALSE);
    // The family value 4 is refused, unlike 1, 2 and 3 used above.
    EXPECT_EQ(command.UpdateVideoHeadFirstTime(kTask, 0, 1, 4), E_FAIL);
    // Covers the three calls above together, so it has to come before the call with a real file.
    EXPECT_TRUE(command.GetStatements().empty());
    const uint32_t one[] = {6};
    EXPECT_EQ(command.UpdateBtFileDownload(kTask, one, 1), S_FALSE);
}

// Family 2 keeps file index 5 as the command's target, whereas family 3 reports 0 although 5 was
// passed in.
TEST_F(TaskStorageUpdatesTest, PerFileCommandsTakeTheirFileAsTarget) {
    CTaskHeadFirstUpdateCommand bt;
    ASSERT_EQ(bt.UpdateVideoHeadFirstTime(kTask, 5, 1, 2), S_OK);
    EXPECT_EQ(bt.GetFileIndex(), 5);
    CTaskHeadFirstUpdateCommand emule;
    ASSERT_EQ(emule.UpdateVideoHeadFirstStatus(kTask, 5, 1, 3), S_OK);
    EXPECT_EQ(emule.GetFileIndex(), 0);
    CBtFileSaveCommand file;
    ASSERT_EQ(file.UpdateBtFileReceivedSize(kTask, 3, 10), S_OK);
    EXPECT_EQ(file.GetFileIndex(), 3);
}

// An entry is a 4-byte length, a 4-byte kind and the data, with both numbers least significant
// byte first. The length counts its own header: 4 + 4 + 1 = 9 for 'h' and 4 + 4 + 2 = 10 for
// 's','o'.
TEST_F(TaskStorageUpdatesTest, ProxyBlobHasOneEntryPerProxyInKindOrder) {
    const uint8_t http[] = {'h'};
    const uint8_t socks[] = {'s', 'o'};
    // Given out of order on purpose: kind 1 must come out before kind 4. Kind 2 has no data and
    // gets no entry.
    const TaskProxyEntry proxies[] = {{4, socks}, {1, http}, {2, {}}};
    const std::vector<uint8_t> expected = {9, 0, 0, 0, 1, 0, 0, 0,   'h', 10,
                                           0, 0, 0, 4, 0, 0, 0, 's', 'o'};
    EXPECT_EQ(BuildProxyBlob(proxies), expected);
    EXPECT_TRUE(BuildProxyBlob({}).empty());
}

// Cookies, request headers and proxy records (with their passwords) are sealed:
// not a byte of them reaches the file or its journal, and they read back whole.
TEST_F(TaskStorageUpdatesTest, SecretsNeverReachTheFileInTheClear) {
    // Each of the three values contains the word "canary", so one search term covers them all.
    const std::string password = "canary-proxy-password";
    const std::vector<uint8_t> proxy(password.begin(), password.end());
    const TaskProxyEntry proxies[] = {{1, proxy}};
    CTaskPropertyUpdateCommand command(0);
    (void)command.UpdateP2spTaskCookie(kTask, u"SID=canary-cookie");
    (void)command.UpdateP2spTaskHttpRequestHeader(kTask, u"X-Auth: canary-header");
    (void)command.UpdateTaskBaseProxy(kTask, proxies);
    RunAll(command);
    // Closed first, so the files are read as the set leaves them on disk and can be opened afresh
    // below.
    m_db.set.Close();

    for (const std::u16string& file : {m_db.path, m_db.path + u"-journal"}) {
        const std::vector<char> bytes = testing::ReadFileBytes(file);
        const std::string narrow(bytes.begin(), bytes.end());
        std::string wide;  // "canary" as UTF-16LE, the database's text encoding
        // The braces build a string of two characters, the letter and a zero byte. Parentheses
        // would select the constructor taking a count and a character.
        for (char c : std::string("canary")) wide += std::string{c, '\0'};
        EXPECT_EQ(narrow.find("canary"), std::string::npos);
        EXPECT_EQ(narrow.find(wide), std::string::npos);
    }

    // A set opened afresh on the file finds its key beside it and opens each value.
    ASSERT_TRUE(m_db.Open());
    // Taken after the reopening, so the values are opened with the key loaded from disk and not
    // with one still held in memory.
    CSecretSealer& sealer = m_db.set.GetSealer();
    std::u16string cookie;
    ASSERT_EQ(sealer.OpenText(StoredText("P2spTask", "Cookie"), &cookie), S_OK);
    EXPECT_EQ(cookie, u"SID=canary-cookie");
    std::vector<uint8_t> header;
    // The header went in as UTF-16 but is stored as a blob of single-byte characters, so it is
    // compared as a narrow string.
    ASSERT_EQ(sealer.OpenBlob(Stored("P2spTask", "HttpRequestHeader"), &header), S_OK);
    EXPECT_EQ(std::string(header.begin(), header.end()), "X-Auth: canary-header");
    std::vector<uint8_t> blob;
    ASSERT_EQ(sealer.OpenBlob(Stored("TaskBase", "Proxy"), &blob), S_OK);
    // The proxy records are sealed as one blob, so opening it gives back the exact bytes of
    // BuildProxyBlob.
    EXPECT_EQ(blob, BuildProxyBlob(proxies));
}

// One kept update of two tables, run with a cid and then without: the second
// run stores NULL, not the first run's bytes, and numbers at their extremes.
TEST_F(TaskStorageUpdatesTest, AKeptUpdateRunAgainStoresOnlyWhatItBinds) {
    // Runs with and without a cid alternate, so a binding left over from the run before would show
    // up as hex digits in front of the bar.
    struct Run {
        const uint8_t* cid;
        int64_t size;
        const char* expected;
    } runs[] = {{kCid, 99, "0102030405060708090A0B0C0D0E0F1011121314|99"},
                {nullptr, INT64_MIN, "|-9223372036854775808"},
                {kCid, INT64_MAX, "0102030405060708090A0B0C0D0E0F1011121314|9223372036854775807"},
                {nullptr, 0, "|0"}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.size);
        // The command is new each time while the statement set stays the same, so anything carried
        // from one run to the next would come from the set.
        CTaskPropertyUpdateCommand command(0);
        (void)command.UpdateTaskBaseResourceQueryCid(kTask, run.cid, run.size);
        RunAll(command);
        // The cid lives in TaskBase and the size in P2spTask, so the join checks both writes at
        // once. hex(NULL) is an empty string, which is why the runs without a cid expect nothing
        // before the bar.
        EXPECT_EQ(Rows("SELECT hex(ResourceQueryCid), ResourceQuerySize FROM TaskBase, P2spTask "
                       "USING (TaskId) WHERE TaskId=7"),
                  run.expected);
    }
}

}  // namespace
}  // namespace ZkTorvane
