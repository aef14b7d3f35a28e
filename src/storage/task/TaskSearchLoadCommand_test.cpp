/*
 * Runs the command through the executor on the fixture's database, with a fake request that counts
 * Complete calls and a fake loader that logs the statements it is handed. SetUp stores five tasks
 * whose names end in their type number. Search submits one command, waits for it and returns the
 * log, while the stop and refusal tests drive the executor and Start directly.
 */
#include "storage/task/TaskSearchLoadCommand.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/task/TaskRowSupport.h"
#include "storage/task/TaskStorageTestSupport.h"

namespace ZkTorvane {
namespace {

// One object is both the request and the callback, so a single reference follows a search from
// Start to Complete.
class CFakeRequest : public ITaskSearchRequest, public ICategoryViewSubsetFilter2Callback {
public:
    using Interfaces = os::InterfaceMap<ITaskSearchRequest, ICategoryViewSubsetFilter2Callback>;
    int32_t kind = kSearchByName;
    std::u16string keyword;
    // Starts as a failure, so a Complete that never came is not read as S_OK.
    HRESULT result = E_UNEXPECTED;
    int completions = 0;

    int32_t GetSearchKind() override { return kind; }
    std::u16string GetKeyword() override { return keyword; }
    uint32_t GetCategoryId() override { return kAllCategories; }
    void GetTaskFilter(CTaskFilterSql*) override {}  // a view without a filter
    void SetResultTaskIds(std::vector<uint64_t>) override {}
    void AppendFoundTask(os::IUnknown*) override {}
    void ItemFound(os::IUnknown*, uint32_t, os::IUnknown*) override {}
    void Complete(os::IUnknown*, HRESULT hr, uint32_t) override {
        result = hr;
        ++completions;
    }

protected:
    virtual ~CFakeRequest() = default;
};

// Records "id:rows" per statement it is handed, in order.
class FakeLoader final : public ITaskSearchLoader {
public:
    std::string seen;
    bool notified = false;
    // Both methods write to the same log: it shows the order across them, but not which of the two
    // received a statement.
    void AddMatchedTaskBasics(const CStorageStatement& rows) override { Note(rows); }
    void ProcessLoadRows(const CStorageStatement& rows) override { Note(rows); }
    void NotifyLoadedTasks() override { notified = true; }

private:
    void Note(const CStorageStatement& rows) {
        // Five rows of statement 151 followed by one row of statement 16 read "151:5 16:1".
        seen += (seen.empty() ? "" : " ") + std::to_string(StatementIndex(rows.GetId())) + ":" +
                std::to_string(rows.GetRowCount());
    }
};

class TaskSearchLoadCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_fixture.Init());  // task 7, type 1, "file.bin", rows in every table
        // Tasks 1 to 5 named "abc<type>" of types 0 to 4, the BitTorrent and eD2k
        // ones with their family rows.
        for (int type = 0; type <= 4; ++type) {
            // Ids run one ahead of types: type 2 is task 3, named "abc2".
            const int64_t id = type + 1;
            ASSERT_TRUE(testing::InsertTask(m_fixture.db.set, id, u"http://a/b",
                                            u"abc" + std::u16string(1, char16_t(u'0' + type))));
            const std::string key = std::to_string(id);
            ASSERT_TRUE(testing::Exec(
                m_fixture.db.db(),
                "UPDATE TaskBase SET Type=" + std::to_string(type) + " WHERE TaskId=" + key));
            // Types 0 and 4 get no family row; they are there to match the keyword and still not
            // be loaded.
            const char* family = type == 1   ? "P2spTask"
                                 : type == 2 ? "BtTask"
                                 : type == 3 ? "EmuleTask"
                                             : nullptr;
            if (family) {
                ASSERT_TRUE(testing::Exec(m_fixture.db.db(), std::string("INSERT INTO ") + family +
                                                                 "(TaskId) VALUES(" + key + ")"));
            }
        }
    }
    // Submits a search of request with keyword: S_OK, else what failed.
    HRESULT Submit(CFakeRequest* request, const std::u16string& keyword, int32_t priority = 0) {
        request->keyword = keyword;
        auto command = std::make_unique<CTaskSearchLoadCommand>(priority);
        HRESULT hr = command->Start(request, &m_loader);
        if (FAILED(hr)) return hr;
        // CFakeRequest reaches os::IUnknown through two bases, so a direct conversion would be
        // ambiguous; the cast picks one of them.
        auto* source = static_cast<ITaskSearchRequest*>(request);
        hr = command->SetCallback(source, source, 1);
        if (FAILED(hr)) return hr;
        return m_fixture.host.executor().Submit(std::move(command));
    }
    std::string Search(const std::u16string& keyword, int32_t priority = 0) {
        os::ComPtr<CFakeRequest> request = os::ComObject<CFakeRequest>::Create();
        // Earlier searches of the same test are already counted, so the wait is for one more than
        // now.
        const size_t before = m_fixture.host.finished().size();
        // The bracketed answers cannot equal a log, so a comparison that fails also shows which
        // stage went wrong.
        if (Submit(request.Get(), keyword, priority) != S_OK) return "<not submitted>";
        if (!m_fixture.WaitFinished(before + 1)) return "<timeout>";
        if (request->result != S_OK) return "<failed>";
        return m_loader.seen;
    }
    testing::TaskStorageFixture m_fixture;
    FakeLoader m_loader;
};

// Task 2 is loaded by statement 16, task 3 by 22 and 28, and task 4 by 34. Statement 28 finds no
// rows because SetUp gives task 3 a BtTask row but no file row.
TEST_F(TaskSearchLoadCommandTest, LoadsTheMatchesByFamilyAndLeavesOtherTypesOut) {
    // Types 0 and 4 match but are not loaded; without a view filter the search runs.
    EXPECT_EQ(Search(u"abc"), "151:5 16:1 22:1 28:0 34:1");
    EXPECT_TRUE(m_loader.notified);
}

TEST_F(TaskSearchLoadCommandTest, UnderscoreMatchesAnyCharacterAndNoMatchLoadsNothing) {
    // The pattern fits only "abc1", which is task 2 of type 1, so a single load follows the
    // search. The priority of -10 must not change the answer.
    EXPECT_EQ(Search(u"a_c1", -10), "151:1 16:1");
    // The log grows across searches, so without this the next answer would begin with the last
    // one.
    m_loader.seen.clear();
    // An empty search result is still handed to the loader, but no load statement follows it.
    EXPECT_EQ(Search(u"nothing"), "151:0");
}

// Completed, the caller hears Complete once; dropped at a stop before it ran,
// it still hears it, with E_ABORT, and the loader is left alone.
TEST_F(TaskSearchLoadCommandTest, TheCallerHearsCompleteOnceAndE_ABORTWhenDroppedAtAStop) {
    os::ComPtr<CFakeRequest> done = os::ComObject<CFakeRequest>::Create();
    const size_t before = m_fixture.host.finished().size();
    ASSERT_EQ(Submit(done.Get(), u"abc"), S_OK);
    ASSERT_TRUE(m_fixture.WaitFinished(before + 1));
    EXPECT_EQ(done->result, S_OK);
    EXPECT_EQ(done->completions, 1);

    // The first search set notified; it must be false again for the last check to speak of the
    // dropped command alone.
    m_loader = {};
    os::ComPtr<CFakeRequest> dropped = os::ComObject<CFakeRequest>::Create();
    // Held queued behind the gate until the stop.
    ASSERT_TRUE(m_fixture.CloseGate());
    ASSERT_EQ(Submit(dropped.Get(), u"abc"), S_OK);
    // The stop is signalled while the gate is still closed; the other way round, the worker could
    // run the command before it saw the stop.
    m_fixture.host.executor().SignalStop();
    m_fixture.OpenGate();
    // The checks below need the queued command to be gone, since E_ABORT comes from its
    // destructor.
    m_fixture.host.executor().Shutdown();
    EXPECT_EQ(dropped->result, E_ABORT);
    EXPECT_EQ(dropped->completions, 1);
    EXPECT_FALSE(m_loader.notified);
}

TEST_F(TaskSearchLoadCommandTest, StartRefusesNullsAndUnknownKinds) {
    CTaskSearchLoadCommand command(0);
    os::ComPtr<CFakeRequest> request = os::ComObject<CFakeRequest>::Create();
    EXPECT_EQ(E_POINTER, command.Start(nullptr, &m_loader));
    EXPECT_EQ(E_POINTER, command.Start(request.Get(), nullptr));
    // Both pointers are valid now, so only the kind, neither 0 nor 1, can cause the refusal.
    request->kind = 7;
    EXPECT_EQ(E_INVALIDARG, command.Start(request.Get(), &m_loader));
    // The same command went through all three refusals, so this shows that none of them left a
    // statement behind.
    EXPECT_TRUE(command.GetStatements().empty());
    EXPECT_EQ(-10, CTaskSearchLoadCommand(-10).GetPriority());
}

}  // namespace
}  // namespace ZkTorvane
