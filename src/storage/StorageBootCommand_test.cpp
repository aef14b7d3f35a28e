/*
 * Drives the storage boot command through a real executor on a temporary database and checks what
 * reaches the managers and the caller. The fixture opens the file and the configuration store,
 * submits commands from the test thread, and pumps until enough completions are logged. One fake
 * object stands in for both managers and the callback, so a single log shows that the counters are
 * raised before the completion. Tests needing existing rows write and close the file before the
 * executor starts; the last test calls the absorption methods directly, without an executor.
 */
#include "storage/StorageBootCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/KernelResults.h"
#include "foundation/crypto/SecretSealer.h"
#include "platform/file/File.h"
#include "platform/file/SecretFile.h"
#include "storage/ConfigurationStore.h"
#include "storage/StorageTestSupport.h"
#include "testing/CommandHost.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

using testing::Exec;

// The managers and the caller: every raise and completion, in order, in one log.
class CBootTargets : public ITaskIdCounterOwner,
                     public ICategoryIdCounterOwner,
                     public IKernelInitializeCallback {
public:
    using Interfaces =
        os::InterfaceMap<ITaskIdCounterOwner, ICategoryIdCounterOwner, IKernelInitializeCallback>;
    // Logs the value as it arrives: "task 5" for a stored id of (5 << 26) + 3 shows that the
    // command itself dropped the low 26 bits.
    void RaiseTaskIdCounter(uint64_t value) override {
        log.push_back("task " + std::to_string(value));
    }
    void RaiseCategoryIdCounter(uint32_t id) override {
        log.push_back("category " + std::to_string(id));
    }
    void RaiseViewIdCounter(uint32_t id) override { log.push_back("view " + std::to_string(id)); }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t cookie) override {
        log.push_back("complete " + std::to_string(result) + " #" + std::to_string(cookie));
        return S_OK;
    }
    // Needs no lock: the raises and the completion run on the interface thread, which is the test
    // thread while it pumps.
    std::vector<std::string> log;

protected:
    ~CBootTargets() = default;
};

class StorageBootCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_targets = os::ComObject<CBootTargets>::Create();
        m_host.SetStatementSet(&m_db.set);
    }
    // Opens the file as the kernel does and starts the executor.
    void Start() {
        // Opening leaves the schema unchecked, so the check falls to the boot command on the
        // worker.
        ASSERT_TRUE(m_db.Open());
        ASSERT_TRUE(m_store.Init(&m_db.set, StatementId::kSelectConfiguration,
                                 StatementId::kInsertConfiguration,
                                 StatementId::kUpdateConfiguration));
        ASSERT_TRUE(m_host.Init());
    }
    // A verified file with rows written through raw SQL, closed again.
    void Prepare(const std::string& sql) {
        ASSERT_TRUE(m_db.OpenVerified());
        ASSERT_TRUE(Exec(m_db.db(), sql));
        // Closing lets Start open the file afresh, with its set back in the unchecked state.
        m_db.set.Close();
    }
    HRESULT Submit(uint32_t cookie) {
        auto* command = new CStorageBootCommand;
        EXPECT_EQ(command->Init(&m_store, m_targets.Get(), m_targets.Get()), S_OK);
        // The cast picks one base, since the object inherits os::IUnknown through several
        // interfaces and a direct conversion would be ambiguous.
        EXPECT_EQ(command->SetCallback(static_cast<IKernelInitializeCallback*>(m_targets.Get()),
                                       nullptr, cookie),
                  S_OK);
        return m_host.executor().Submit(command);
    }
    void WaitForCompletions(size_t count) {
        ASSERT_TRUE(zk::testing::PumpUntil([&] {
            size_t done = 0;
            // Adds one for a line that begins with "complete"; raises are not counted. The whole
            // log is scanned, so a test that waits again for one completion has to clear it first.
            for (const auto& line : m_targets->log) done += line.rfind("complete", 0) == 0;
            return done >= count;
        }));
    }

    // Members are destroyed in reverse order, so the host goes before the store and the statement
    // set, which its commands use without owning them.
    testing::TestDatabase m_db;
    CConfigurationStore m_store;
    zk::testing::CommandHost m_host;
    os::ComPtr<CBootTargets> m_targets;
};

TEST_F(StorageBootCommandTest, ANewFileGetsItsSchemaAndRaisesNothing) {
    Start();
    ASSERT_EQ(Submit(1), S_OK);
    WaitForCompletions(1);
    EXPECT_EQ(m_targets->log, std::vector<std::string>{"complete 0 #1"});
    EXPECT_EQ(m_db.set.GetState(), CStatementSet::kVerified);
}

// Another program holds the file's write lock past the busy time-out: the boot
// answers busy, judges nothing and leaves the file as it was, the worker goes
// on, and a boot once the lock is gone checks the file and completes.
TEST_F(StorageBootCommandTest, AFileLockedElsewhereAnswersBusyAndALaterBootChecksIt) {
    Prepare("INSERT INTO TaskBase(TaskId, Type, Status) VALUES(" +
            std::to_string(int64_t{9} << 26) + ", 1, 7)");
    const std::vector<char> before = testing::ReadFileBytes(m_db.path);
    // Taken before the executor starts, so the boot's schema check is certain to meet the lock.
    auto lock = std::make_unique<testing::WriteLock>(m_db.path);
    Start();
    // Shortens the wait to one millisecond; it has to follow Start, which opens this connection.
    sqlite3_busy_timeout(m_db.db(), 1);
    ASSERT_EQ(Submit(1), S_OK);
    WaitForCompletions(1);
    EXPECT_EQ(m_targets->log,
              std::vector<std::string>{"complete " + std::to_string(kStorageBusy) + " #1"})
        << "nothing raised from a file not read";
    // Staying unchecked, rather than failed, is what allows a retry: a failed check would stop the
    // serial processor for good.
    EXPECT_EQ(m_db.set.GetState(), CStatementSet::kNotVerified);
    EXPECT_FALSE(m_db.set.IsSchemaFailed());
    EXPECT_TRUE(m_host.failed().empty());
    lock.reset();
    // Compared before the second boot, which is free to write to the file.
    EXPECT_EQ(testing::ReadFileBytes(m_db.path), before);

    m_targets->log.clear();
    ASSERT_EQ(Submit(2), S_OK);
    WaitForCompletions(1);
    EXPECT_EQ(m_targets->log, (std::vector<std::string>{"task 9", "complete 0 #2"}));
    EXPECT_EQ(m_db.set.GetState(), CStatementSet::kVerified);
}

TEST_F(StorageBootCommandTest, AFirstStartMakesThePrivateKeyAndStoresItsCheck) {
    Start();
    ASSERT_EQ(Submit(1), S_OK);
    WaitForCompletions(1);
    std::vector<uint8_t> key;
    EXPECT_TRUE(os::ReadSecretFile(m_db.dir.File(u"TaskDb.key"), CSecretSealer::kKeySize, &key))
        << "mode 0600, a whole key";
    EXPECT_EQ(m_db.set.GetKeyResult(), S_OK);
    EXPECT_EQ(
        testing::QueryInt(m_db.db(),
                          "SELECT COUNT(*) FROM Configuration WHERE KeyName LIKE 'SecretCheck%'"),
        1);
}

TEST_F(StorageBootCommandTest, AHostKeyMakesNoKeyFile) {
    Start();
    const uint8_t hostKey[CSecretSealer::kKeySize] = {7};
    // Set before submission, because the worker decides during the boot whether a key file has to
    // be made.
    ASSERT_TRUE(m_db.set.GetSealer().SetKey(hostKey));
    ASSERT_EQ(Submit(1), S_OK);
    WaitForCompletions(1);
    EXPECT_FALSE(os::FileExists(m_db.dir.File(u"TaskDb.key")));
    EXPECT_EQ(m_db.set.GetKeyResult(), S_OK);
}

TEST_F(StorageBootCommandTest, RaisesTheCountersToTheLargerOfStoreAndRows) {
    // Each counter has two sources. The task row gives 5 after the shift, below the stored 7;
    // category row 9 beats the stored 3; stored view 40 beats row 12.
    Prepare(
        "INSERT INTO Configuration(KeyName, ValueBigint, ValueString) VALUES "
        "('MaxTaskId', 7, ''), ('MaxCategoryId', 3, ''), ('MaxCategoryViewId', 40, '');"
        "INSERT INTO TaskBase(TaskId, Type, Status) VALUES (" +
        std::to_string((int64_t(5) << 26) + 3) +
        ", 1, 7);"
        "INSERT INTO Category(CategoryId) VALUES (9);"
        "INSERT INTO CategoryView(CategoryViewId) VALUES (12);");
    Start();
    ASSERT_EQ(Submit(1), S_OK);
    WaitForCompletions(1);
    EXPECT_EQ(m_targets->log,
              (std::vector<std::string>{"task 7", "category 9", "view 40", "complete 0 #1"}));
}

TEST_F(StorageBootCommandTest, AnUnreadableConfigurationStillRaisesAboveTheStoredIds) {
    // Without the Configuration table the store stays unloaded, but the rows that
    // used the ids are there: new ids must not repeat them.
    Prepare("INSERT INTO TaskBase(TaskId, Type, Status) VALUES (" +
            std::to_string((int64_t(5) << 26) + 3) +
            ", 1, 7);"
            "INSERT INTO Category(CategoryId) VALUES (9);");
    ASSERT_TRUE(m_db.Open());
    // Checked by hand so that the table can be dropped afterwards: a set already verified is not
    // checked again when the boot runs its statements.
    m_db.set.Verify();
    ASSERT_TRUE(Exec(m_db.db(), "DROP TABLE Configuration"));
    ASSERT_TRUE(m_store.Init(&m_db.set, StatementId::kSelectConfiguration,
                             StatementId::kInsertConfiguration, StatementId::kUpdateConfiguration));
    ASSERT_TRUE(m_host.Init());
    ASSERT_EQ(Submit(1), S_OK);
    WaitForCompletions(1);
    EXPECT_FALSE(m_store.IsLoaded());
    // No view line appears, as there is neither a stored mark nor a CategoryView row.
    EXPECT_EQ(m_targets->log, (std::vector<std::string>{"task 5", "category 9", "complete 0 #1"}));
}

TEST_F(StorageBootCommandTest, ASecondBootReadsNothingAndCompletesAfterTheFirst) {
    Prepare(
        "INSERT INTO Configuration(KeyName, ValueBigint, ValueString) VALUES "
        "('MaxTaskId', 7, '');");
    Start();
    ASSERT_EQ(Submit(1), S_OK);
    // Nothing is pumped between the two submissions, so the first cannot have completed yet, even
    // if its worker part is done.
    ASSERT_EQ(Submit(2), E_PENDING) << "taken over by the first";
    WaitForCompletions(2);
    // The absorbed boot raises from the store the first one loaded; repeating "task 7" is harmless
    // because the counters are never lowered.
    EXPECT_EQ(m_targets->log,
              (std::vector<std::string>{"task 7", "complete 0 #1", "task 7", "complete 0 #2"}));
    ASSERT_EQ(m_host.finished().size(), 2u);
    EXPECT_EQ(m_host.finished()[0].result, S_OK);
    EXPECT_EQ(m_host.finished()[1].result, S_OK) << "the kernel sees both as done";
}

TEST_F(StorageBootCommandTest, TakesOverNoOtherKindOfStorageCommand) {
    CStorageBootCommand boot;
    // A plain storage command shares the general storage kind with the boot command, so absorption
    // has to depend on the exact type.
    CStorageCommand plain;
    EXPECT_EQ(boot.TryAbsorb(&plain), 0) << "its writes would never run";
    CStorageBootCommand second;
    EXPECT_EQ(boot.TryAbsorb(&second), 1);
    EXPECT_EQ(second.IsCancelled(), 1);
    CStorageBootCommand third;
    EXPECT_EQ(second.TryAbsorb(&third), 0) << "an absorbed command takes nothing";
}

}  // namespace
}  // namespace ZkTorvane
