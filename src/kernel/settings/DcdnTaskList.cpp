/*
 * Keeps the DCDN tasks and passes them to the engine's add_dcdn_task and delete_dcdn_task.
 * AddDcdnTask converts and checks its input, stores an entry that owns its texts and sends that
 * entry. Replay sends the stored entries again through the same SendToEngine, so a first send and
 * a repeat carry the same arguments.
 */
#include "kernel/settings/DcdnTaskList.h"

#include <algorithm>
#include <optional>

#include "engine/DownloadInterface.h"
#include "platform/text/Text.h"

namespace ZkTorvane {
namespace {

// The texts of a list as UTF-8; nullopt for a null list or text under a count.
std::optional<std::vector<std::string>> ToUtf8List(const char16_t* const* list, uint32_t count) {
    std::vector<std::string> texts;
    // A zero count is a valid empty list, even with a null pointer, so this test must come before
    // the null check.
    if (count == 0) return texts;
    if (!list) return std::nullopt;
    texts.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!list[i]) return std::nullopt;
        texts.push_back(os::ToUtf8(list[i]));
    }
    return texts;
}

// Pointers to the texts, valid while texts is.
std::vector<const char*> Pointers(const std::vector<std::string>& texts) {
    // The pointers belong to the strings in texts; changing or destroying that vector leaves them
    // dangling.
    std::vector<const char*> pointers;
    pointers.reserve(texts.size());
    for (const std::string& text : texts) pointers.push_back(text.c_str());
    return pointers;
}

}  // namespace

HRESULT CDcdnTaskList::AddDcdnTask(const uint8_t* firstId, const uint8_t* secondId, uint64_t size,
                                   uint32_t flag, const char16_t* const* firstList,
                                   uint32_t firstCount, const char16_t* const* secondList,
                                   uint32_t secondCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!firstId || !secondId) return E_INVALIDARG;
    std::optional<std::vector<std::string>> first = ToUtf8List(firstList, firstCount);
    std::optional<std::vector<std::string>> second = ToUtf8List(secondList, secondCount);
    // Both lists are checked before an entry is made, so bad input leaves m_entries as it was.
    if (!first || !second) return E_INVALIDARG;
    Entry entry;
    std::copy(firstId, firstId + kIdSize, entry.firstId.begin());
    std::copy(secondId, secondId + kIdSize, entry.secondId.begin());
    entry.size = size;
    entry.flag = flag;
    entry.firstList = std::move(*first);
    entry.secondList = std::move(*second);
    m_entries.push_back(std::move(entry));
    return SendToEngine(m_entries.back()) == 0 ? S_OK : E_FAIL;
}

HRESULT CDcdnTaskList::DeleteDcdnTask(const uint8_t* id) {
    ZK_ASSERT_THREAD(m_thread);
    if (!id) return E_INVALIDARG;
    // Reads kIdSize bytes at id, so the caller must supply all 20. The first id plays no part in
    // the match.
    std::erase_if(m_entries, [id](const Entry& entry) {
        return std::equal(entry.secondId.begin(), entry.secondId.end(), id);
    });
    return CallEngine<&EngineFunctionTable::delete_dcdn_task>(id, kIdSize) == 0 ? S_OK : E_FAIL;
}

void CDcdnTaskList::Replay() {
    ZK_ASSERT_THREAD(m_thread);
    for (const Entry& entry : m_entries) (void)SendToEngine(entry);
}

size_t CDcdnTaskList::GetCount() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_entries.size();
}

int32_t CDcdnTaskList::SendToEngine(const Entry& entry) {
    const std::vector<const char*> first = Pointers(entry.firstList);
    const std::vector<const char*> second = Pointers(entry.secondList);
    // An empty list goes out as null with a count of 0.
    return CallEngine<&EngineFunctionTable::add_dcdn_task>(
        entry.firstId.data(), kIdSize, entry.secondId.data(), kIdSize, entry.size, entry.flag,
        first.empty() ? nullptr : first.data(), static_cast<uint32_t>(first.size()),
        second.empty() ? nullptr : second.data(), static_cast<uint32_t>(second.size()));
}

}  // namespace ZkTorvane
