// The result sets the engine hands out, built from a task's state in one block
// each, and the small out-parameter helpers the exports share. REQUIRES the
// engine's lock where a Task or the Engine is read.
#pragma once

#include <string>
#include <vector>

#include "Engine.h"

namespace te {

te_p2sp_task_info* BuildP2spInfo(const Task& task, uint32_t tick);
te_emule_task_info* BuildEmuleInfo(const Task& task, uint32_t tick);
// fileQueries: the primitive indices asked for; files the task lacks are left out.
te_bt_task_info* BuildBtInfo(const Task& task, uint32_t tick,
                             const std::vector<uint32_t>& fileQueries);
te_global_info* BuildGlobalInfo(const te_global_info& global, uint32_t tick);
// A list of `count` entries copied from `entries` (may be null for none).
te_file_list* BuildFileList(const std::vector<uint8_t>* entries);

// The primitive indices a BitTorrent request asks for (bounded, read in place).
std::vector<uint32_t> ReadFileQueries(const te_bt_task_info_request* request);

// Copies text into buffer (capacity in *length characters): 0, or
// TE_ERROR_BUFFER_TOO_SMALL with the needed length in *length; -1 for null pointers.
te_result WriteText(te_char* buffer, uint32_t* length, const std::u16string& text);
// Copies up to *length bytes of id (20 bytes) and answers 0; -1 for null pointers.
te_result WriteId(uint8_t* buffer, uint32_t* length, const std::array<uint8_t, 20>& id);
// Fills up to *count entries of entrySize bytes from bytes; TE_ERROR_BUFFER_TOO_SMALL
// with the needed count when the room is too small.
te_result WriteEntries(void* entries, uint32_t* count, size_t entrySize, const uint8_t* bytes,
                       size_t size);

// The 20 ASCII "0" characters the engine answers for an id it does not know.
std::array<uint8_t, 20> UnknownId();

// A verification record as the kernel must build it: the fixed lengths, id C and
// hash D at their own offsets, the text within its field, and a data block (when
// there is one) after the record in the same allocation.
bool IsValidVerificationRecord(const te_task_verification_record* record);

}  // namespace te
