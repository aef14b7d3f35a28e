#include "storage/task/TaskLoadCommand.h"

#include <array>
#include <memory>

namespace ZkTorvane {
namespace {

// The statements' order: per family (P2SP, BitTorrent, BitTorrent files, eD2k)
// the base, detail and both lists. A BitTorrent task's file rows follow its task
// rows at the same level.
constexpr int32_t kStatementGroups[] = {kP2spTableGroup, kBtTaskTableGroup, kBtFileTableGroup,
                                        kEmuleTableGroup};

}  // namespace

CTaskLoadCommand::CTaskLoadCommand(ITaskLoadOwner* owner)
    : m_owner(os::ComPtr<ITaskLoadOwner>(owner)) {}

CTaskLoadCommand::~CTaskLoadCommand() = default;

int CTaskLoadCommand::LoadTask(ILoadingTask* task, int32_t level) {
    ILoadingTask* tasks[] = {task};
    return LoadTasks(tasks, level);
}

int CTaskLoadCommand::LoadTasks(std::span<ILoadingTask* const> tasks, int32_t level,
                                bool everyStored) {
    ZK_ASSERT_THREAD(m_threadChecker);
    m_level = level;
    // lists[family][column level - 1]
    std::array<std::array<std::vector<ILoadingTask*>, 3>, 3> lists;
    for (ILoadingTask* task : tasks) {
        if (!task) continue;
        const int32_t type = task->GetLoadTaskType();
        if (type < 1 || type > 3) continue;
        const int32_t loaded = task->GetLoadLevel();
        const uint16_t marks = task->GetLoadingMarks();
        int32_t columns = kNoColumnLevel;
        uint16_t busy = 0;
        if (loaded >= 2 || (loaded == 1 && level == 0)) {
            if (m_owner) m_owner->OnTaskLoaded(task);
            continue;
        }
        if (loaded == 1) {
            columns = kDetailColumns;
            busy = kLoadingDetailMark;
        } else {
            columns = level == 0 ? kBaseColumns : kAllColumns;
            busy = level == 0 ? kLoadingBaseMark : kLoadingDetailMark;
        }
        if (marks & busy) {
            m_pending.emplace_back(task);
            continue;
        }
        // Room for every task at once: the pages a list does not fill are
        // never touched, and a list of most tasks is not copied as it grows.
        auto& list = lists[type - 1][columns - 1];
        if (list.empty()) list.reserve(tasks.size());
        list.push_back(task);
    }
    bool any = false;
    // Rows stream only while every statement before them streamed too, so that
    // the owner reads the statements in their order.
    bool streaming = true;
    for (int32_t group : kStatementGroups) {
        const int32_t family = group == kBtFileTableGroup ? kBtTaskTableGroup : group;
        const size_t index = family == kEmuleTableGroup ? 2 : family - 1;
        for (int32_t columns = kBaseColumns; columns <= kAllColumns; ++columns) {
            const auto& list = lists[index][columns - 1];
            if (list.empty()) continue;
            auto statement = std::make_unique<CTaskLoadStatement>(group, columns);
            statement->SetTasks(list, everyStored);
            CTaskLoadStatement* added = statement.get();
            AddStatement(std::move(statement));
            any = true;
            streaming = streaming && (group == kP2spTableGroup || group == kEmuleTableGroup) &&
                        list.size() >= kStreamedTasks;
            std::unique_ptr<RowStream> stream;
            if (streaming && m_owner) {
                stream = std::make_unique<RowStream>(m_owner.Get(), added);
                if (!stream->Stream().Start()) stream.reset();
            }
            streaming = streaming && stream;
            m_streams.resize(GetStatements().size());
            m_streams.back() = std::move(stream);
        }
    }
    if (any || !m_pending.empty()) return 0;
    if (m_owner) m_owner->OnNothingToLoad(S_OK);
    return 1;
}

CRowBatchStream* CTaskLoadCommand::GetRowStream(size_t position) {
    if (position >= m_streams.size() || !m_streams[position]) return nullptr;
    // After a stalled stream, whose rows are read only at the completion, the
    // rows are kept: streamed on, they would be read before the stalled ones.
    for (size_t i = 0; i < position; ++i)
        if (m_streams[i] && m_streams[i]->Stream().HasStalled()) return nullptr;
    m_streams[position]->MarkStreamed();
    return &m_streams[position]->Stream();
}

bool CTaskLoadCommand::OnStatementDone(CStorageStatement* statement) {
    ZK_ASSERT_THREAD(m_threadChecker);
    // The statements come here in their order, each once.
    ++m_statementsRead;
    if (StatementTableGroup(statement->GetId()) == kNoTableGroup || !m_owner) return true;
    for (const auto& stream : m_streams) {
        if (!stream || stream->Statement() != statement || !stream->WasStreamed()) continue;
        // What the loop has not read yet (a reader that stalled) is read now.
        stream->Stream().ReadRemaining();
        return true;
    }
    return m_owner->ReadTaskRows(static_cast<CTaskLoadStatement*>(statement));
}

void CTaskLoadCommand::OnCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_threadChecker);
    m_completed = true;
    if (FAILED(result) && m_owner) {
        const CStorageStatementList& statements = GetStatements();
        for (size_t i = m_statementsRead; i < statements.size(); ++i) {
            CStorageStatement* statement = statements[i].get();
            if (statement && StatementTableGroup(statement->GetId()) != kNoTableGroup)
                m_owner->EndUnreadStatement(static_cast<CTaskLoadStatement*>(statement), result);
        }
    }
    NotifyLoadedTasks();
    if (m_owner) m_owner->OnLoadCompleted(result);
}

void CTaskLoadCommand::CompleteIfDropped() {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (m_completed || (GetStatements().empty() && m_pending.empty())) return;
    OnCompleted(E_ABORT);
}

void CTaskLoadCommand::NotifyLoadedTasks() {
    // The command that was loading a pending task ran first; when it failed, the
    // task has no object (or extra) even now, and is not reported as loaded.
    const int32_t needed = m_level == 0 ? 1 : 2;
    std::vector<os::ComPtr<ILoadingTask>> pending = std::move(m_pending);
    for (const auto& task : pending) {
        if (!m_owner) break;
        if (task->GetLoadLevel() >= needed)
            m_owner->OnTaskLoaded(task.Get());
        else
            m_owner->OnTaskLoadFailed(task.Get(), kTaskObjectNotLoaded);
    }
}

}  // namespace ZkTorvane
