// CDcdnTaskList: the DCDN tasks the host handed to the engine, in the order of
// adding, so that a restarted engine gets each of them again. Entries go only
// by their second id, all of one id at once. Owned by the kernel's settings,
// which replay it after the DCDN quota; interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CDcdnTaskList final {
public:
    static constexpr uint32_t kIdSize = 20;
    using Id = std::array<uint8_t, kIdSize>;

    CDcdnTaskList() = default;
    CDcdnTaskList(const CDcdnTaskList&) = delete;
    CDcdnTaskList& operator=(const CDcdnTaskList&) = delete;

    // Appends the task, then hands it to the engine's add_dcdn_task with the
    // texts as UTF-8. E_INVALIDARG (nothing kept or sent) for a null id, or a
    // null list or text within a list of a non-zero count; E_FAIL when the
    // engine refuses it, which leaves it in the list. Interface thread.
    HRESULT AddDcdnTask(const uint8_t* firstId, const uint8_t* secondId, uint64_t size,
                        uint32_t flag, const char16_t* const* firstList, uint32_t firstCount,
                        const char16_t* const* secondList, uint32_t secondCount);
    // Drops every task whose second id is the 20 bytes at id, then tells the
    // engine's delete_dcdn_task, also when none was kept. E_INVALIDARG for null;
    // E_FAIL when the engine refuses. Interface thread.
    HRESULT DeleteDcdnTask(const uint8_t* id);
    // Hands every kept task to the engine again, in the order of adding;
    // engine answers are ignored. Interface thread.
    void Replay();

    size_t GetCount() const;

private:
    struct Entry {
        Id firstId{};
        Id secondId{};
        uint64_t size = 0;
        uint32_t flag = 0;
        std::vector<std::string> firstList;
        std::vector<std::string> secondList;
    };
    // The engine's add_dcdn_task of entry: its answer.
    static int32_t SendToEngine(const Entry& entry);

    std::vector<Entry> m_entries GUARDED_BY(m_thread);
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
