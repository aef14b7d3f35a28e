/*
 * Hands removal requests to the download engine as pointer and length pairs, and turns the file
 * lists it returns into plain values. A list call fills a pointer that starts as null; ReadList
 * then checks and copies the entries and releases the engine's block, so callers never hold engine
 * memory. Nothing is kept between calls.
 */
#include "task/remove/RemovalEngine.h"

#include <cstring>

#include "engine/DownloadInterface.h"

namespace ZkTorvane {

namespace {

constexpr uint32_t kCidBytes = 20;
// The most characters a folder or name may claim; a longer length would read past the field in the
// copied entry.
constexpr uint32_t kEntryChars = 1024;

// Copies the sound entries out of the engine's block, then releases it.
BtFileList ReadList(int32_t answer, te_file_list* list) {
    BtFileList out;
    // Without a block there is nothing to release, and ok is still false.
    if (!list) return out;
    // The count is bounded before the loop trusts it. An offset of 0 would put the entries on top
    // of the block's own header, so it passes only for an empty list.
    if (answer == TE_OK && list->count <= TE_MAX_TORRENT_FILES &&
        (list->count == 0 || list->entries_offset != 0)) {
        out.ok = true;
        const auto* base = reinterpret_cast<const uint8_t*>(list);
        for (uint32_t i = 0; i < list->count; ++i) {
            // The offset counts bytes from the start of the block and promises no alignment, hence
            // the copy into a local.
            te_file_list_entry entry;
            std::memcpy(&entry, base + list->entries_offset + size_t(i) * sizeof entry,
                        sizeof entry);
            // A bad entry is counted and skipped while ok stays true, so a caller that needs the
            // whole list must look at refused too. An empty folder is accepted, an empty name is
            // not.
            if (entry.folder_length > kEntryChars || entry.name_length > kEntryChars ||
                entry.name_length == 0) {
                ++out.refused;
                continue;
            }
            out.files.push_back(
                {std::u16string(reinterpret_cast<const char16_t*>(entry.folder),
                                entry.folder_length),
                 std::u16string(reinterpret_cast<const char16_t*>(entry.name), entry.name_length)});
        }
    }
    // Reached for every block received, also when the answer was an error or the list was turned
    // down.
    CallEngine<&EngineFunctionTable::release_bt_data_file_list_u>(list);
    return out;
}

// Borrows the string's buffer: the pointer holds only while the string lives unchanged.
const te_char* Chars(const std::u16string& text) {
    return reinterpret_cast<const te_char*>(text.c_str());
}
uint32_t Length(const std::u16string& text) { return uint32_t(text.size()); }

}  // namespace

int32_t NotifyHubDeleted(const std::u16string& path) {
    return CallEngine<&EngineFunctionTable::notify_hub_deleted_u>(Chars(path), Length(path));
}

int32_t NotifyDeleteUncompletedTask(const std::u16string& url, const std::u16string& referenceUrl,
                                    uint32_t percent, const std::vector<uint8_t>& cid,
                                    uint64_t resourceSize, uint64_t downloadingPeriod) {
    // The engine reads 20 bytes: a short or missing CID goes as zero-padded.
    uint8_t bytes[kCidBytes] = {};
    // A CID of 4 bytes goes as those 4 and 16 zeros; one longer than 20 is cut.
    if (!cid.empty())
        std::memcpy(bytes, cid.data(), cid.size() < kCidBytes ? cid.size() : kCidBytes);
    return CallEngine<&EngineFunctionTable::notify_del_uncomp_task_u>(
        Chars(url), Length(url), Chars(referenceUrl), Length(referenceUrl), percent, bytes,
        kCidBytes, resourceSize, uint32_t(downloadingPeriod));
}

int32_t EngineDeleteTempFile(const std::u16string& path) {
    return CallEngine<&EngineFunctionTable::delete_tempfile_u>(Chars(path), Length(path));
}

int32_t EngineDeleteEmuleTempFiles(const std::u16string& link, const std::u16string& savePath,
                                   const std::u16string& configFolder, const std::u16string& name) {
    return CallEngine<&EngineFunctionTable::delete_emule_temp_files_u>(
        Chars(link), Length(link), Chars(savePath), Length(savePath), Chars(configFolder),
        Length(configFolder), Chars(name), Length(name));
}

// The engine takes the data folder first and the seed file second, the reverse of the parameters
// here. Both are strings, so the compiler would not notice a mix-up.
BtFileList GetBtDataFileList(const std::u16string& seedFile, const std::u16string& dataFolder) {
    te_file_list* list = nullptr;
    const int32_t answer = CallEngine<&EngineFunctionTable::get_bt_data_file_list_u>(
        Chars(dataFolder), Length(dataFolder), Chars(seedFile), Length(seedFile), &list);
    return ReadList(answer, list);
}

BtFileList GetBtCfgFileList(const std::u16string& seedFile) {
    te_file_list* list = nullptr;
    const int32_t answer = CallEngine<&EngineFunctionTable::get_bt_cfg_file_list_u>(
        Chars(seedFile), Length(seedFile), &list);
    return ReadList(answer, list);
}

}  // namespace ZkTorvane
