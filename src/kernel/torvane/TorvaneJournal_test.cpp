// The batch operation journal through the kernel object: its three methods and
// PropertyChanged(24), the kernel timer's flush of a quiet journal and the end
// of a journal still open at Uninitialize. The category side is the whole
// kernel's fake, which logs the journal's events into m_categoryLog.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/torvane/WholeKernelTestSupport.h"
#include "testing/FakeClock.h"

namespace ZkTorvane::testing {
namespace {

class KernelBatchJournalTest : public LoggedKernelTest {
protected:
    void SetUp() override {
        LoggedKernelTest::SetUp();
        if (HasFatalFailure()) return;
        os::ComPtr<ITask> task = NewP2sp(u"journal.bin");
        ASSERT_EQ(task->GetBasic(m_task.Put()), S_OK);
        m_categoryLog.clear();
    }
    size_t Fired24() {
        return std::count(m_events->log.begin(), m_events->log.end(), "PropertyChanged 24");
    }
    // One task inserted into a view, as the category manager's router offers it.
    uint32_t RecordInsertion() {
        ITaskBasic* tasks[] = {m_task.Get()};
        return m_kernel->GetBatchOperationJournal()->RecordViewTaskIds(m_view.Get(), tasks, 1,
                                                                       kJournalTaskInserted);
    }
    size_t JournalEvents() {
        return std::count(m_categoryLog.begin(), m_categoryLog.end(), "journal ViewTaskInserted 1");
    }

    os::ComPtr<ITaskBasic> m_task;
    // Any object stands for a view here.
    os::ComPtr<os::IUnknown> m_view{
        static_cast<ICategoryIdCounterOwner*>(os::ComObject<CCounters>::Create().Get())};
};

TEST_F(KernelBatchJournalTest, StartAndEndAnswerAndFirePropertyChangedOnAChange) {
    struct Case {
        const char* name;
        HRESULT (CTorvane::*call)();
        HRESULT answer;
        size_t fired;
        HRESULT started;
    } cases[] = {
        {"End before Start", &CTorvane::EndBatchOperationJournal, S_FALSE, 0, S_FALSE},
        {"Start", &CTorvane::StartBatchOperationJournal, S_OK, 1, S_OK},
        {"Start again", &CTorvane::StartBatchOperationJournal, S_FALSE, 1, S_OK},
        {"End with nothing recorded", &CTorvane::EndBatchOperationJournal, S_FALSE, 2, S_FALSE},
        {"End again", &CTorvane::EndBatchOperationJournal, S_FALSE, 2, S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(((*m_kernel).*c.call)(), c.answer);
        EXPECT_EQ(Fired24(), c.fired);
        EXPECT_EQ(m_kernel->IsBatchOperationJournalStarted(), c.started);
    }
    EXPECT_TRUE(m_categoryLog.empty());
    ASSERT_EQ(m_kernel->StartBatchOperationJournal(), S_OK);
    ASSERT_EQ(RecordInsertion(), 1u);
    EXPECT_EQ(m_kernel->EndBatchOperationJournal(), S_OK);
    EXPECT_EQ(JournalEvents(), 1u);
}

// A host that never ends its journal: the kernel timer flushes it once it has
// been quiet for more than 5000 ms, with or without the engine, and it stays open.
TEST_F(KernelBatchJournalTest, TheTimerFlushesAQuietJournalAndKeepsItOpen) {
    for (const bool withEngine : {true, false}) {
        SCOPED_TRACE(withEngine ? "with the engine" : "without the engine");
        if (!withEngine) {
            m_taskMgr = nullptr;
            ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
            ASSERT_EQ(m_kernel->InitializeInitially(Folder().c_str()), S_OK);
            ASSERT_EQ(m_kernel->InitializeAsync(kStartWithoutEngine, nullptr, 0), S_OK);
            ASSERT_TRUE(zk::testing::PumpUntil([&] { return m_kernel->IsAsyncInitialized(); }));
            m_categoryLog.clear();
        }
        zk::testing::FakeClock clock;
        ASSERT_EQ(m_kernel->StartBatchOperationJournal(), S_OK);
        ASSERT_EQ(RecordInsertion(), 1u);
        os::LRESULT result = 0;
        const auto tick = [&] {
            (void)m_kernel->ProcessWindowMessage(m_kernel->GetMessageWindow()->GetHandle(),
                                                 os::WM_TIMER, m_kernel->GetTimerId(), 0, &result,
                                                 0);
        };
        clock.Advance(5000);
        tick();
        EXPECT_EQ(JournalEvents(), 0u);
        clock.Advance(1);
        tick();
        EXPECT_EQ(JournalEvents(), 1u);
        EXPECT_EQ(m_kernel->IsBatchOperationJournalStarted(), S_OK);
        EXPECT_EQ(m_kernel->EndBatchOperationJournal(), S_FALSE) << "flushed already";
    }
}

// A host that ends its journal from a listener of the timer's flush, the first
// time it hears the batch's events, ends it: the flush does not open it again.
TEST_F(KernelBatchJournalTest, AnEndFromAListenerOfTheTimersFlushLeavesTheJournalClosed) {
    zk::testing::FakeClock clock;
    ASSERT_EQ(m_kernel->StartBatchOperationJournal(), S_OK);
    ASSERT_EQ(RecordInsertion(), 1u);
    auto* categories = static_cast<CFakeCategoryMgr*>(m_kernel->GetCategoryMgr());
    categories->onJournalEvent = [&] {
        (void)m_kernel->EndBatchOperationJournal();
        EXPECT_EQ(m_kernel->EndBatchOperationJournal(), S_FALSE) << "ended already";
    };
    clock.Advance(5001);
    os::LRESULT result = 0;
    (void)m_kernel->ProcessWindowMessage(m_kernel->GetMessageWindow()->GetHandle(), os::WM_TIMER,
                                         m_kernel->GetTimerId(), 0, &result, 0);
    EXPECT_EQ(JournalEvents(), 1u);
    EXPECT_EQ(m_kernel->IsBatchOperationJournalStarted(), S_FALSE);
    EXPECT_EQ(Fired24(), 2u) << "opened, then closed";
    EXPECT_EQ(RecordInsertion(), 0u) << "a closed journal takes nothing";
}

// A journal still open at Uninitialize ends there, while the category side
// and the executor are still whole: its events fire before the categories go.
TEST_F(KernelBatchJournalTest, UninitializeEndsAnOpenJournalBeforeTheCategoriesGo) {
    ASSERT_EQ(m_kernel->StartBatchOperationJournal(), S_OK);
    ASSERT_EQ(RecordInsertion(), 1u);
    m_task = nullptr;
    m_taskMgr = nullptr;
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    const auto fired =
        std::find(m_categoryLog.begin(), m_categoryLog.end(), "journal ViewTaskInserted 1");
    ASSERT_NE(fired, m_categoryLog.end());
    EXPECT_NE(std::find(fired, m_categoryLog.end(), "categories uninitialised"),
              m_categoryLog.end());
    EXPECT_EQ(m_kernel->IsBatchOperationJournalStarted(), S_FALSE);
    EXPECT_EQ(Fired24(), 2u);
}

}  // namespace
}  // namespace ZkTorvane::testing
