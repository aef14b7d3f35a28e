// The exported functions of engine life, settings, tasks and task queries.
// Functions no caller needs more of are recorded setters: they log their
// arguments (the call log is what tests read) and answer 0.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "BtDisk.h"
#include "BtEngine.h"
#include "BtSession.h"
#include "ConnectionLimit.h"
#include "DataFiles.h"
#include "EmuleData.h"
#include "EnginePaths.h"
#include "ExportHelpers.h"
#include "RateLimiter.h"
#include "platform/file/File.h"

using te::A;
using te::Task;
using te::TaskKind;
using te::ToString;
using te::W;

namespace {

// Creates a task of kind; the out id is required. A continued task starts with
// its file already created.
te_result Create(te::Call& call, TaskKind kind, te_task_id* task, const te_char* name,
                 uint32_t nameLength, const te_char* url, uint32_t urlLength,
                 bool continued = false) REQUIRES(te::g_mutex) {
    // A null out id is refused before NewTask, so a refusal leaves no task behind. The id is
    // written to the caller only at the end, once the task is filled in.
    if (!task) return TE_ERROR_GENERIC;
    const te_task_id id = call.engine().NewTask(kind);
    Task* t = call.engine().FindTask(id);
    t->name = ToString(name, nameLength);
    t->url = ToString(url, urlLength);
    if (continued) t->fileCreated = 1;
    // Only these two kinds take the engine's default size here. CreateBt overwrites the size of
    // its tasks with the one read from the torrent.
    if (kind == TaskKind::P2sp || kind == TaskKind::Emule)
        t->fileSize = call.engine().defaultFileSize;
    *task = id;
    // Create has one way to fail, the null out id. Callers that change the disk first must
    // therefore check that pointer themselves, as CreateP2sp, CreateBt and create_new_emule_task_u
    // do.
    return TE_OK;
}

// A name a P2SP task may be given: one path component, or none yet (its data
// files are then not written).
bool IsP2spName(std::u16string_view name) { return name.empty() || te::IsOneComponent(name); }

// True when a task other than except keeps its data files at path, and they
// are on disk: a new download there would empty the other's data.
bool DataPathInUse(te::Engine& engine, const std::u16string& path, te_task_id except)
    REQUIRES(te::g_mutex) {
    // Paths are compared as exact text, so two spellings of one folder count as different places.
    // The exempted id lets fix_pre_download_parameter_u pass over the task it is changing.
    const bool used = std::any_of(engine.tasks.begin(), engine.tasks.end(), [&](const auto& e) {
        return e.first != except && e.second.dataPath == path;
    });
    // Both halves are needed. A task that holds the path but whose files are gone blocks no one,
    // and files that no task holds are left for CreateDataFiles to judge.
    return used && te::DataFilesExist(path);
}

// The reference URL the task's requests send (one that would break its header
// line is not sent) and whether the caller named the file.
void KeepRequestOrigin(Task* t, const te_char* reference, uint32_t referenceLength, bool named) {
    // The text is checked in UTF-8, the form in which it is kept. A reference that fails the check
    // is dropped without an error, so the task is still created, just without that referer.
    const std::string referer = os::ToUtf8(ToString(reference, referenceLength));
    if (te::IsSingleHeaderLine(referer)) t->options.referer = referer;
    t->nameGiven = named;
}

// A P2SP download task of the folder: a null name is read from the URL. A new
// task writes its data files, unless another task has them; a continued one
// needs them on disk.
te_result CreateP2sp(te::Call& call, te_task_id* task, const te_char* url, uint32_t urlLength,
                     const te_char* folder, uint32_t folderLength, const te_char* name,
                     uint32_t nameLength, bool continued) REQUIRES(te::g_mutex) {
    // The out id is checked here although Create checks it too: data files are written before
    // Create runs, and a null pointer found only there would leave files on disk that belong to no
    // task.
    if (!url || !folder || !task) return TE_ERROR_GENERIC;
    const std::u16string urlText(url, urlLength);
    // Only a null name falls back to the URL. An empty name with a valid pointer stays empty, and
    // IsP2spName accepts it.
    const std::u16string fileName =
        name ? std::u16string(name, nameLength) : te::FileNameFromUrl(urlText);
    if (!IsP2spName(fileName)) return TE_ERROR_GENERIC;
    const std::u16string path =
        te::DataFilePath(std::u16string_view(folder, folderLength), fileName);
    // A continued task skips DataPathInUse and CreateDataFiles, so nothing already downloaded is
    // overwritten. Without files at the path there is nothing to go on from, and the call is
    // refused before a task exists.
    if (continued && !te::DataFilesExist(path)) return TE_ERROR_GENERIC;
    if (!continued) {
        // TE_NO_ENGINE_TASK is passed so that no existing task is exempted. Creating the same URL
        // twice in one folder thus gives TE_ERROR_PATH_TAKEN the second time, as long as the first
        // task's files are on disk.
        if (DataPathInUse(call.engine(), path, TE_NO_ENGINE_TASK)) return TE_ERROR_PATH_TAKEN;
        // The files are written before the task is made, so a disk failure goes straight back to
        // the caller and the engine's task list stays unchanged.
        const te_result written = te::AnswerOf(te::CreateDataFiles(path, urlText));
        if (written != TE_OK) return written;
    }
    const te_result r = Create(call, TaskKind::P2sp, task, fileName.data(),
                               uint32_t(fileName.size()), url, urlLength, continued);
    // The path is stored on the task only now. From here on DataPathInUse sees it, the rename
    // functions know what to move, and update_datafile_u can match the running download to its
    // files.
    if (r == TE_OK) call.engine().FindTask(*task)->dataPath = path;
    return r;
}

// Serves new, continued and upload BT tasks. Everything is gathered in a local Task first, the
// refusals that depend on the disk come next, and only then is a real task made and the gathered
// fields moved into it. A refused call therefore leaves no half-filled task in the engine.
te_result CreateBt(te::Call& call, TaskKind kind, const te_char* seed, uint32_t seedLength,
                   const te_char* folder, uint32_t folderLength, uint32_t selectedCount,
                   const uint32_t* selected, uint32_t trackerCount,
                   const te_tracker_record* trackers, te_task_id* task, bool continued = false)
    REQUIRES(te::g_mutex) {
    if (!seed || !task) return TE_ERROR_GENERIC;
    // The torrent is read first: continuing needs its temporary record, seeding
    // its complete data.
    Task made;
    // The seed path and data folder must be set before LoadBtTorrent, which gets only this Task
    // and the indices to work from.
    made.seed = ToString(seed, seedLength);
    made.dataFolder = ToString(folder, folderLength);
    // A null selection gives an empty list whatever the count says, since the end pointer then
    // equals the null start pointer.
    const std::vector<uint32_t> indices(selected, selected + (selected ? selectedCount : 0));
    // Indexing the map creates an entry for each selected file. Duplicates fall together: a
    // selection of 3, 3, 1 makes entries for 3 and 1 only.
    for (uint32_t index : indices) made.files[index];
    // The result is kept and not acted on at once because the three uses differ. A continued or
    // upload task is refused when the torrent cannot be read, while a new download still gets its
    // task, only without the StartBtDownload step.
    const bool read = te::LoadBtTorrent(&made, indices);
    // Continuing needs both the readable torrent and the temporary record of an earlier run. This
    // is the same record that is_bt_tempfile_exist_u reports, so a caller can ask there first.
    if (continued && (!read || !te::BtTempRecordExists(made.seed))) return TE_ERROR_GENERIC;
    // An upload is refused unless its data is complete, because the end of this function marks
    // each file as fully received without looking at the disk again.
    if (kind == TaskKind::BtUpload &&
        (!read || !te::BtDataComplete(made, !call.engine().OnStandIn())))
        return TE_ERROR_GENERIC;
    // The download's files come first, so that a taken name leaves no task.
    if (kind == TaskKind::Bt && read &&
        te::StartBtDownload(call.engine(), &made, continued) == te::DiskResult::kTaken)
        return TE_ERROR_PATH_TAKEN;
    // The seed path serves as the task's name and the URL stays empty. The out id was checked on
    // entry, so Create cannot refuse here after StartBtDownload has already touched the disk.
    const te_result r = Create(call, kind, task, seed, seedLength, nullptr, 0);
    if (r != TE_OK) return r;
    // A new download starts from nothing: resume data beside the torrent is an
    // earlier task's, whose pieces need not be in the folder any more.
    if (kind == TaskKind::Bt && !continued && !call.engine().OnStandIn())
        (void)os::DeleteFile(te::BtResumePath(made.seed));
    // The record is filed under the new task's id, so this has to come after Create has written
    // it.
    if (trackers && trackerCount) call.KeepRecord(trackers, *task, trackerCount);
    Task* t = call.engine().FindTask(*task);
    // Each tracker URL is cut to 1024 characters: a record giving a length of 2000 yields the
    // first 1024. With a null array the loop does not run, whatever the count.
    for (uint32_t i = 0; trackers && i < trackerCount; ++i)
        t->trackers.emplace_back(trackers[i].url, std::min<uint32_t>(trackers[i].length, 1024));
    // The moves empty the local Task, so code that still needs made.seed, such as the resume path
    // above, must stay before this point.
    t->seed = std::move(made.seed);
    t->dataFolder = std::move(made.dataFolder);
    t->files = std::move(made.files);
    t->fileSize = made.fileSize;
    // What was found as already received is carried over, so that a continued download reports its
    // earlier progress from the moment it is created.
    t->received = made.received;
    // An upload begins as a stopped task with whole files. TE_TASK_STATE_STOPPED lies outside the
    // range that start_task refuses, so the caller can start it right away.
    if (kind == TaskKind::BtUpload) {
        t->state = TE_TASK_STATE_STOPPED;
        t->fileCreated = 1;
        for (auto& [index, file] : t->files) {
            file.received = file.size;
            file.state = 2;
        }
        te::ReadWholeBtFileIds(t);
        // The total is set to match the per-file counts above, where each file's received equals
        // its size. The two levels have to agree, since query functions report them separately.
        t->received = t->fileSize;
    }
    return TE_OK;
}

// The answer of an id query: the request's task's id where the engine knows it,
// else the unknown id.
te_result QueryId(te::Call& call, te_handle handle, uint8_t* buffer, uint32_t* length,
                  bool Task::*known, std::array<uint8_t, 20> Task::*id) REQUIRES(te::g_mutex) {
    // Both id queries share this body. The caller passes a pointer to the flag member and one to
    // the id member, so the cid query reads hasCid and cid, and the gcid query hasGcid and gcid.
    te::Operation* op = nullptr;
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    // The operation holds a task id, not a pointer, so the task is looked up afresh. If it was
    // deleted after the submit, the lookup gives null and the caller gets the unknown id, not an
    // error.
    const Task* t = call.engine().FindTask(op->task);
    return te::WriteId(buffer, length, t && t->*known ? t->*id : te::UnknownId());
}

}  // namespace

TE_API te_result init_u(const te_proxy_record* config) {
    // The macro declares the call that the rest of the body uses, so it has to come first. This
    // function takes the any-state form because it runs before the engine is initialized.
    TE_BEGIN_ANY_STATE(config);
    if (!config) return TE_ERROR_GENERIC;
    te::Engine& e = call.engine();
    // A second init is refused until uninit has cleared the flag. A null config is refused
    // earlier, before the flag is set, so the caller may try again with a proper one.
    if (e.initialized) return TE_ERROR_REFUSED;
    e.initialized = true;
    call.KeepRecord(config);
    e.hubProxy = te::ProxyFromRecord(*config);
    return TE_OK;
}
TE_API te_result start_process_thread(void) {
    TE_BEGIN();
    // Once per process: the engine process restarts by itself after a crash.
    te::Engine& e = call.engine();
    // uninit does not clear this flag, so a later init_u does not by itself make this call succeed
    // again.
    if (e.processStarted) return TE_ERROR_REFUSED;
    e.processStarted = true;
    return TE_OK;
}
TE_API te_result write_to_cid_store_u(const uint8_t* cid, uint32_t cid_length, const uint8_t* gcid,
                                      uint32_t gcid_length, uint64_t file_size, const te_char* path,
                                      uint32_t path_length, uint32_t flag) {
    TE_BEGIN(cid, cid_length, gcid, gcid_length, file_size, W{path, path_length}, flag);
    // Only the pointers are checked. The lengths, the size and the flag are logged as given, so a
    // zero length passes.
    return cid && gcid && path ? TE_OK : TE_ERROR_GENERIC;
}
TE_API te_result delete_from_cid_store_u(const uint8_t* cid, uint32_t cid_length,
                                         const uint8_t* gcid, uint32_t gcid_length,
                                         const te_char* path, uint32_t path_length,
                                         uint32_t selector) {
    TE_BEGIN(cid, cid_length, gcid, gcid_length, W{path, path_length}, selector);
    // Selectors 0, 1 and 2 are accepted and 3 or more is refused. The pointers are not looked at,
    // unlike in write_to_cid_store_u.
    return selector <= 2 ? TE_OK : TE_ERROR_GENERIC;
}
TE_API te_result submit_get_upload_data_bytes_opt(uint8_t flag, te_handle* handle) {
    TE_BEGIN(flag, handle);
    // The operation belongs to no task, hence TE_NO_ENGINE_TASK, and the false says that none is
    // required. The flag travels along as the operation's only parameter.
    return call.Submit(handle, TE_NO_ENGINE_TASK, false, {flag});
}
TE_API te_result query_get_upload_data_bytes_result(te_handle handle, uint64_t* bytes) {
    TE_BEGIN_QUERY(handle, bytes);
    return te::QueryNumbers(call, handle, {0}, bytes);
}
TE_API te_result submit_get_download_data_bytes_opt(uint8_t flag, te_handle* handle) {
    TE_BEGIN(flag, handle);
    return call.Submit(handle, TE_NO_ENGINE_TASK, false, {flag});
}
TE_API te_result query_get_download_data_bytes_result(te_handle handle, uint64_t* bytes) {
    TE_BEGIN_QUERY(handle, bytes);
    return te::QueryNumbers(call, handle, {0}, bytes);
}
TE_API te_result clear_upload_data_bytes(void) {
    TE_BEGIN();
    return TE_OK;
}
TE_API te_result uninit(void) {
    // Also while the engine is down: the kernel shuts down after a vetoed restart.
    TE_BEGIN_ANY_STATE();
    te::Engine& e = call.engine();
    // A second uninit in a row answers TE_ERROR_NOT_INITIALIZED. Only the initialized flag and the
    // callback are changed here; tasks and the hub proxy are left as they are.
    if (!e.initialized) return TE_ERROR_NOT_INITIALIZED;
    e.initialized = false;
    // The kernel that registered it may be gone: a crash after uninit calls no one.
    e.callback = nullptr;
    return TE_OK;
}
TE_API te_result start_task(te_task_id task) {
    TE_BEGIN(task);
    Task* t = call.engine().FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    // A running pre-download whose folder and name were fixed goes on as an
    // ordinary download.
    if (t->kind == TaskKind::PreDownload && !t->dataPath.empty()) {
        // The kind changes before the running check, so a running pre-download becomes an ordinary
        // task and the call answers TE_OK. Without this branch it would meet the refusal for
        // running tasks below. One without a data path keeps its kind.
        t->kind = TaskKind::P2sp;
        if (t->Running()) return TE_OK;
    }
    // The comparison relies on the running states lying together, from TE_TASK_STATE_CONNECTING to
    // TE_TASK_STATE_TRANSFERRING. A new state placed between them would count as running here, in
    // stop_task and in get_magnet_task_status.
    if (t->state >= TE_TASK_STATE_CONNECTING && t->state <= TE_TASK_STATE_TRANSFERRING)
        return TE_ERROR_REFUSED;
    // A finished download has nothing left to fetch. An upload is exempt because its data is
    // complete from the beginning, so completion is no reason not to start it again.
    if (t->state == TE_TASK_STATE_COMPLETE && t->kind != TaskKind::BtUpload)
        return TE_ERROR_REFUSED;
    // The state is set before a transfer is started and holds for tasks that neither transport
    // takes: those get no transfer object here, but are connecting and answer TE_OK.
    t->state = TE_TASK_STATE_CONNECTING;
    // This mark is not cleared by stop_task. get_magnet_task_status uses it to tell a stopped
    // task, which gives 0, from one that was never started, which gives -1.
    t->everStarted = true;
    if (call.engine().Transports(*t))
        call.engine().StartTransfer(t);
    else if (te::BtTransports(call.engine(), *t))
        te::StartBtTransfer(call.engine(), t);
    return TE_OK;
}
TE_API te_result stop_task(te_task_id task) {
    TE_BEGIN(task);
    Task* t = call.engine().FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    // The same range that start_task refuses is the one that can be stopped, so a task that is
    // already stopped, complete or failed answers TE_ERROR_NOT_RUNNING and keeps its state.
    if (t->state < TE_TASK_STATE_CONNECTING || t->state > TE_TASK_STATE_TRANSFERRING)
        return TE_ERROR_NOT_RUNNING;
    // The bytes written stay in the data file for the next start.
    t->transfer.reset();
    t->bt.reset();
    // The state changes after both transfers are gone, which puts the task back where start_task
    // accepts it.
    t->state = TE_TASK_STATE_STOPPED;
    return TE_OK;
}
TE_API te_result create_new_task_u(const te_char* url, uint32_t url_length, uint32_t url_code_page,
                                   const te_char* reference_url, uint32_t reference_url_length,
                                   uint32_t reference_code_page, const te_char* description,
                                   uint32_t description_length, const te_char* save_folder,
                                   uint32_t save_folder_length, const te_char* file_name,
                                   uint32_t file_name_length, te_task_id* task) {
    TE_BEGIN(W{url, url_length}, url_code_page, W{reference_url, reference_url_length},
             reference_code_page, W{description, description_length},
             W{save_folder, save_folder_length}, W{file_name, file_name_length}, task);
    const te_result r = CreateP2sp(call, task, url, url_length, save_folder, save_folder_length,
                                   file_name, file_name_length, false);
    // Only on success is the out id valid and the lookup sure to find a task. Whether the name was
    // given is judged by the pointer, so an empty name that is not null counts as given.
    if (r == TE_OK)
        KeepRequestOrigin(call.engine().FindTask(*task), reference_url, reference_url_length,
                          file_name != nullptr);
    return r;
}
TE_API te_result create_continued_task_u(const te_char* url, uint32_t url_length,
                                         uint32_t url_code_page, const te_char* reference_url,
                                         uint32_t reference_url_length,
                                         uint32_t reference_code_page, const te_char* description,
                                         uint32_t description_length, const te_char* save_folder,
                                         uint32_t save_folder_length, const te_char* file_name,
                                         uint32_t file_name_length, te_task_id* task) {
    TE_BEGIN(W{url, url_length}, url_code_page, W{reference_url, reference_url_length},
             reference_code_page, W{description, description_length},
             W{save_folder, save_folder_length}, W{file_name, file_name_length}, task);
    // The last argument is the one difference from create_new_task_u: the data files must already
    // be there, and the task starts with fileCreated set.
    const te_result r = CreateP2sp(call, task, url, url_length, save_folder, save_folder_length,
                                   file_name, file_name_length, true);
    if (r == TE_OK)
        KeepRequestOrigin(call.engine().FindTask(*task), reference_url, reference_url_length,
                          file_name != nullptr);
    return r;
}
TE_API te_result delete_task(te_task_id task) {
    TE_BEGIN(task);
    return call.engine().EraseTask(task) ? TE_OK : TE_ERROR_NO_TASK;
}
TE_API te_result set_proxy_info_u(te_task_id task, uint32_t protocol_kind,
                                  const te_proxy_record* proxy) {
    TE_BEGIN(task, protocol_kind, proxy);
    // Kinds 0 to 9 are accepted and 10 is refused, but only those below TE_PROXY_KIND_COUNT have a
    // slot in the task's options. An accepted kind without a slot is recorded and changes nothing
    // else.
    if (protocol_kind > 9) return TE_ERROR_GENERIC;
    const te_result r = call.TaskResult(task);
    if (r != TE_OK) return r;
    call.KeepRecord(proxy, task);
    call.KeepTaskRecord(proxy, task, protocol_kind);
    // This bound keeps the index inside the proxies array. A null proxy puts a default one in the
    // slot and so takes back an earlier setting.
    if (protocol_kind < TE_PROXY_KIND_COUNT)
        call.engine().FindTask(task)->options.proxies[protocol_kind] =
            proxy ? te::ProxyFromRecord(*proxy) : te::Proxy{};
    return r;
}
TE_API te_result set_hub_proxy_u(const te_proxy_record* proxy) {
    TE_BEGIN(proxy);
    if (!proxy) return TE_ERROR_GENERIC;
    call.KeepRecord(proxy);
    // Replaces the proxy that init_u stored. Unlike init_u, this can be repeated, and the last one
    // given holds.
    call.engine().hubProxy = te::ProxyFromRecord(*proxy);
    return TE_OK;
}
TE_API te_result set_product_version(const char* version, uint32_t version_bytes) {
    TE_BEGIN(A{version, version_bytes});
    return version ? TE_OK : TE_ERROR_GENERIC;
}
TE_API te_result set_product_flag(uint32_t flag) {
    TE_BEGIN(flag);
    return TE_OK;
}
TE_API te_result set_partner_id(const char* partner_id, uint32_t partner_id_bytes) {
    TE_BEGIN(A{partner_id, partner_id_bytes});
    return partner_id ? TE_OK : TE_ERROR_GENERIC;
}
TE_API te_result set_cur_language_u(const te_char* language, uint32_t language_length) {
    TE_BEGIN(W{language, language_length});
    return language ? TE_OK : TE_ERROR_GENERIC;
}
TE_API te_result asyn_verify_proxy_u(const te_proxy_record* proxy) {
    TE_BEGIN(proxy);
    if (!proxy) return TE_ERROR_GENERIC;
    call.KeepRecord(proxy);
    te::Engine& e = call.engine();
    // Starts a check that query_verify_proxy_result plays out. The number of pending polls is
    // looked up under this function's name, not the query's, and is set anew with each start.
    e.verifying = true;
    e.verifyPendingLeft = e.PendingPollsFor(call.name());
    return TE_OK;
}
TE_API te_result query_verify_proxy_result(uint32_t* state) {
    TE_BEGIN_QUERY(state);
    te::Engine& e = call.engine();
    if (!e.verifying) return TE_NO_ENGINE_OPERATION;
    // With a count of 2, the first two polls answer TE_RESULT_PENDING and the third goes on to the
    // result. The verifying flag stays set afterwards, so further polls give a result again until
    // the check is cancelled.
    if (e.verifyPendingLeft > 0) {
        --e.verifyPendingLeft;
        return TE_RESULT_PENDING;
    }
    // A scripted result is returned before the state pointer is looked at, so in that case nothing
    // is written through it.
    if (te_result r = 0; call.Scripted(&r)) return r;
    if (!state) return TE_ERROR_GENERIC;
    *state = uint32_t(call.Value(0, 0));
    return TE_OK;
}
TE_API te_result cancel_verify_proxy(void) {
    TE_BEGIN();
    // From here the query answers TE_NO_ENGINE_OPERATION. A leftover pending count does no harm,
    // as the next start overwrites it.
    call.engine().verifying = false;
    return TE_OK;
}
TE_API te_result set_speed_limit(uint32_t kilobytes_per_second) {
    TE_BEGIN(kilobytes_per_second);
    // 0 sets no limit: cancel_speed_limit lifts one.
    te::RateLimiter::Downloads().SetRate(uint64_t(kilobytes_per_second) * 1024);
    // HTTP and BT downloads are limited in two places, so both must get the same rate: 100 becomes
    // 102400 bytes per second. The value is widened before it is multiplied, since 4194304 * 1024
    // is 2^32 and in 32 bits would wrap to 0, which means no limit.
    te::BtSession::Change(
        [&](te::BtSettings& bt) { bt.downloadRate = uint64_t(kilobytes_per_second) * 1024; });
    return TE_OK;
}
TE_API te_result cancel_speed_limit(void) {
    TE_BEGIN();
    // Lifts the limit in the same two places where set_speed_limit sets it. Clearing only one
    // would leave the other kind of download slowed.
    te::RateLimiter::Downloads().SetRate(0);
    te::BtSession::Change([&](te::BtSettings& bt) { bt.downloadRate = 0; });
    return TE_OK;
}
TE_API te_result set_res_use_strategy(te_task_id task, uint32_t strategy) {
    TE_BEGIN(task, strategy);
    // The strategy itself is only logged, but the task must exist. The other setters that end in
    // TaskResult work the same way: the answer depends on the task, not on the values.
    return call.TaskResult(task);
}
TE_API te_result set_original_url_thread_num(te_task_id task, uint32_t count) {
    TE_BEGIN(task, count);
    Task* t = call.engine().FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    // The count opened is taken at the next start; the task's slots hold at once.
    t->originConnections = count;
    t->options.connections->SetMaximum(count);
    return TE_OK;
}
TE_API te_result set_original_resource_retry_strategy(te_task_id task, uint32_t interval,
                                                      uint32_t times) {
    TE_BEGIN(task, interval, times);
    return call.TaskResult(task);
}
TE_API te_result notify_hub_deleted_u(const te_char* path, uint32_t path_length) {
    TE_BEGIN(W{path, path_length});
    return path ? TE_OK : TE_ERROR_GENERIC;
}
TE_API te_result notify_hub_moved_u(const te_char* old_path, uint32_t old_path_length,
                                    const te_char* new_path, uint32_t new_path_length) {
    TE_BEGIN(W{old_path, old_path_length}, W{new_path, new_path_length});
    return old_path && new_path ? TE_OK : TE_ERROR_GENERIC;
}
TE_API te_result set_task_type(te_task_id task, uint32_t type) {
    TE_BEGIN(task, type);
    return call.TaskResult(task);
}
TE_API te_result set_syn_connection_limit(uint32_t limit) {
    TE_BEGIN(limit);
    return TE_OK;
}
TE_API te_result update_datafile_u(const te_char* path, uint32_t path_length, const te_char* url,
                                   uint32_t url_length, uint32_t url_code_page,
                                   const te_char* reference_url, uint32_t reference_url_length,
                                   uint32_t reference_code_page) {
    TE_BEGIN(W{path, path_length}, W{url, url_length}, url_code_page,
             W{reference_url, reference_url_length}, reference_code_page);
    if (!path || !url) return TE_ERROR_GENERIC;
    // A task without data files on disk has nothing to rewrite.
    const std::u16string file(path, path_length);
    // A missing pair answers TE_OK, not an error, so callers may send this for any path without
    // checking the disk first.
    if (!te::DataFilesExist(file)) return TE_OK;
    // A running download rewrites its ".vd.cfg" with each record: it takes the
    // new URL line itself, or its next record would put the old one back (and
    // a record read here could land over a newer one).
    for (auto& [id, t] : call.engine().tasks) {
        // All three conditions matter: a transfer object exists, it is for this very path, and it
        // keeps the config file. If one fails, the loop goes on, and with no match the files on
        // disk are rewritten directly below.
        if (t.transfer && t.dataPath == file && t.transfer->KeepsConfig())
            return t.transfer->UpdateUrlLine(os::ToUtf8(std::u16string_view(url, url_length)))
                       ? TE_OK
                       : TE_ERROR_GENERIC;
    }
    // Reached only when no running download keeps this pair's config, so there is no second writer
    // to collide with.
    return te::AnswerOf(te::UpdateDataFiles(file, std::u16string_view(url, url_length)));
}
TE_API te_result create_predownload_task_u(const te_char* url, uint32_t url_length,
                                           uint32_t url_code_page, const te_char* reference_url,
                                           uint32_t reference_url_length,
                                           uint32_t reference_code_page, te_task_id* task) {
    TE_BEGIN(W{url, url_length}, url_code_page, W{reference_url, reference_url_length},
             reference_code_page, task);
    if (!url) return TE_ERROR_GENERIC;
    // A pre-download has no name, folder or data path yet. Its empty data path is what start_task
    // checks, and fix_pre_download_parameter_u fills it in later.
    const te_result r = Create(call, TaskKind::PreDownload, task, nullptr, 0, url, url_length);
    if (r == TE_OK)
        KeepRequestOrigin(call.engine().FindTask(*task), reference_url, reference_url_length,
                          false);
    return r;
}
TE_API te_result start_predownload_task(te_task_id task) {
    TE_BEGIN(task);
    Task* t = call.engine().FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    // Only the state and the started mark change here, and a task that is already running is not
    // refused. start_task takes over once the folder and name are fixed.
    t->state = TE_TASK_STATE_CONNECTING;
    t->everStarted = true;
    return TE_OK;
}
TE_API te_result fix_pre_download_parameter_u(te_task_id task, const te_char* description,
                                              uint32_t description_length,
                                              const te_char* save_folder,
                                              uint32_t save_folder_length,
                                              uint32_t origin_thread_count,
                                              const te_char* file_name, uint32_t file_name_length) {
    TE_BEGIN(task, W{description, description_length}, W{save_folder, save_folder_length},
             origin_thread_count, W{file_name, file_name_length});
    Task* t = call.engine().FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    if (!save_folder) return TE_ERROR_GENERIC;
    // The download goes on in the folder and under the name now fixed (a null
    // name: the engine's own, read from the URL): its data files go there.
    // A refusal leaves the task as it was.
    std::u16string name =
        file_name ? ToString(file_name, file_name_length) : te::FileNameFromUrl(t->url);
    if (!IsP2spName(name)) return TE_ERROR_GENERIC;
    const std::u16string path =
        te::DataFilePath(std::u16string_view(save_folder, save_folder_length), name);
    // The task itself is exempted, so repeating the call with the same folder and name does not
    // report its own files as taken.
    if (DataPathInUse(call.engine(), path, task)) return TE_ERROR_PATH_TAKEN;
    // The task's own pair stays as it is; any other file there is not its to take.
    if (path != t->dataPath || !te::DataFilesExist(path)) {
        // Reached when the path is new to the task, or is its own but the files have gone. With
        // the same path and the files present, this is skipped and what was downloaded is kept.
        const te_result written = te::AnswerOf(te::CreateDataFiles(path, t->url));
        if (written != TE_OK) return written;
    }
    // The name is moved only after the path has been built from it. From this line on nothing can
    // fail, which is why the task's fields are first changed here.
    t->name = std::move(name);
    t->nameGiven = file_name != nullptr;
    t->dataPath = path;
    return TE_OK;
}
TE_API te_result submit_get_part_cid_opt(te_task_id task, uint32_t cid_length, te_handle* handle) {
    TE_BEGIN(task, cid_length, handle);
    // The true demands a known task, unlike the process-wide queries that pass TE_NO_ENGINE_TASK
    // and false. The expected id length is logged and not stored with the operation.
    return call.Submit(handle, task, true);
}
TE_API te_result query_get_part_cid_result(te_handle handle, uint8_t* cid, uint32_t* length) {
    TE_BEGIN_QUERY(handle, cid, length);
    return QueryId(call, handle, cid, length, &Task::hasCid, &Task::cid);
}
TE_API te_result submit_get_task_gcid_opt(te_task_id task, uint32_t gcid_length,
                                          te_handle* handle) {
    TE_BEGIN(task, gcid_length, handle);
    return call.Submit(handle, task, true);
}
TE_API te_result query_get_task_gcid_result(te_handle handle, uint8_t* gcid, uint32_t* length) {
    TE_BEGIN_QUERY(handle, gcid, length);
    return QueryId(call, handle, gcid, length, &Task::hasGcid, &Task::gcid);
}
TE_API te_result submit_get_origin_readbytes_opt(te_task_id task, te_handle* handle) {
    TE_BEGIN(task, handle);
    return call.Submit(handle, task, true);
}
TE_API te_result query_get_origin_readbytes_result(te_handle handle, uint64_t* bytes) {
    TE_BEGIN_QUERY(handle, bytes);
    // The task's whole received count is what is passed on as the bytes read from the origin; no
    // separate count is kept for it.
    return te::QueryTaskNumber(call, handle, bytes, &Task::received);
}
TE_API te_result register_client(void) {
    TE_BEGIN();
    return TE_OK;
}
TE_API te_result set_res_query_cid(te_task_id task, const uint8_t* cid, uint32_t cid_length) {
    TE_BEGIN(task, cid, cid_length);
    return call.TaskResult(task);
}
TE_API te_result set_stat_ref_url_u(te_task_id task, const te_char* url, uint32_t url_length,
                                    uint32_t code_page) {
    TE_BEGIN(task, W{url, url_length}, code_page);
    return call.TaskResult(task);
}
TE_API te_result submit_get_play_port_opt(te_handle* handle) {
    TE_BEGIN(handle);
    return call.Submit(handle, TE_NO_ENGINE_TASK, false);
}
TE_API te_result query_get_play_port_result(te_handle handle, uint16_t* port) {
    TE_BEGIN_QUERY(handle, port);
    return te::QueryNumbers(call, handle, {36800}, port);
}
TE_API te_result set_report_strategy(te_task_id task, uint32_t strategy) {
    TE_BEGIN(task, strategy);
    return call.TaskResult(task);
}
TE_API te_result set_upload_speed_limit(uint32_t limit) {
    TE_BEGIN(limit);
    // Bytes per second, as the kernel's setting holds it; its "no limit" is -1.
    const uint32_t rate = limit == UINT32_MAX ? 0 : limit;
    te::RateLimiter::Uploads().SetRate(rate);
    te::BtSession::Change([&](te::BtSettings& bt) { bt.uploadRate = rate; });
    return TE_OK;
}
TE_API te_result set_dispatch_strategy(te_task_id task, uint32_t strategy) {
    TE_BEGIN(task, strategy);
    return call.TaskResult(task);
}
TE_API te_result set_cookie(te_task_id task, const char* cookie, uint32_t cookie_bytes) {
    TE_BEGIN(task, A{cookie, cookie_bytes});
    Task* t = call.engine().FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    // A null cookie becomes an empty text, whatever the byte count says. This is how a caller
    // clears a cookie set earlier.
    const std::string text = cookie ? std::string(cookie, cookie_bytes) : std::string();
    // The cookie is sent as a header, so text that would not stay on one line is refused and the
    // earlier cookie is kept. The referer is treated differently: KeepRequestOrigin drops a bad
    // one without an error.
    if (!te::IsSingleHeaderLine(text)) return TE_ERROR_GENERIC;
    t->options.cookie = text;
    return TE_OK;
}
TE_API te_result set_dht_switch(uint32_t value) {
    TE_BEGIN(value);
    te::BtSession::Change([&](te::BtSettings& bt) { bt.dht = value != 0; });
    return TE_OK;
}
TE_API te_result set_upnp_switch(uint32_t value) {
    TE_BEGIN(value);
    te::BtSession::Change([&](te::BtSettings& bt) { bt.upnp = value != 0; });
    return TE_OK;
}
TE_API te_result set_global_connection_limit(uint32_t limit) {
    TE_BEGIN(limit);
    // The limit is held by one object for the whole engine. The per-task limit from
    // set_original_url_thread_num is a separate one in the task's options.
    te::ConnectionLimit::Engine().SetMaximum(limit);
    return TE_OK;
}
TE_API te_result set_listen_port(uint16_t first, uint16_t second) {
    TE_BEGIN(first, second);
    // Only the first port reaches the BT settings; the second is just logged.
    te::BtSession::Change([&](te::BtSettings& bt) { bt.listenPort = first; });
    return TE_OK;
}
TE_API te_result set_special_url_mark(te_task_id task) {
    TE_BEGIN(task);
    return call.TaskResult(task);
}
TE_API te_result set_zk_file_system_bufsize(uint32_t size) {
    TE_BEGIN(size);
    return TE_OK;
}
TE_API te_result set_zk_file_system_flush_bufsize(uint32_t size) {
    TE_BEGIN(size);
    return TE_OK;
}
TE_API te_result submit_get_play_id_opt(te_task_id task, te_handle* handle) {
    TE_BEGIN(task, handle);
    return call.Submit(handle, task, true);
}
TE_API te_result query_get_play_id_result(te_handle handle, uint64_t* play_id) {
    TE_BEGIN_QUERY(handle, play_id);
    te::Operation* op = nullptr;
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    // The play id defaults to the operation's task id. It is cast to 32 bits before it is widened,
    // so that an id with its top bit set is not spread over the upper half of the 64-bit result.
    if (!play_id) return TE_ERROR_GENERIC;
    *play_id = call.Value(0, uint64_t(uint32_t(op->task)));
    return TE_OK;
}
TE_API te_result set_speed_limit_mode(uint32_t mode) {
    TE_BEGIN(mode);
    // Modes 0 to 6 are accepted and 7 or more is refused. The mode is not stored, so it has no
    // effect on the rates set by set_speed_limit.
    return mode <= 6 ? TE_OK : TE_ERROR_GENERIC;
}
TE_API te_result set_file_name_u(te_task_id task, const te_char* name, uint32_t name_length) {
    TE_BEGIN(task, W{name, name_length});
    Task* t = call.engine().FindTask(task);
    // This function answers non-zero for success.
    if (!t || !name || !IsP2spName(ToString(name, name_length))) return 0;
    // The checks above share the one failure answer 0, so a caller cannot tell an unknown task
    // from a bad name. set_complete_file_name_u makes the same change with distinct error codes.
    t->name = ToString(name, name_length);
    t->nameGiven = true;
    // RenameDataFiles gets the old path and returns the one to keep, so its result must be stored.
    // Dropping it would leave the task pointing at files that may have moved.
    t->dataPath = te::RenameDataFiles(t->dataPath, t->name);
    return 1;
}
TE_API te_result create_new_bt_task_u(const te_char* seed_path, uint32_t seed_path_length,
                                      const te_char* data_folder, uint32_t data_folder_length,
                                      uint32_t selected_count, const uint32_t* selected,
                                      uint32_t tracker_count, const te_tracker_record* trackers,
                                      te_task_id* task) {
    TE_BEGIN(W{seed_path, seed_path_length}, W{data_folder, data_folder_length}, selected_count,
             selected, tracker_count, trackers, task);
    return CreateBt(call, TaskKind::Bt, seed_path, seed_path_length, data_folder,
                    data_folder_length, selected_count, selected, tracker_count, trackers, task);
}
TE_API te_result create_continued_bt_task_u(const te_char* seed_path, uint32_t seed_path_length,
                                            const te_char* data_folder, uint32_t data_folder_length,
                                            uint32_t selected_count, const uint32_t* selected,
                                            uint32_t tracker_count,
                                            const te_tracker_record* trackers, te_task_id* task) {
    TE_BEGIN(W{seed_path, seed_path_length}, W{data_folder, data_folder_length}, selected_count,
             selected, tracker_count, trackers, task);
    // The final true makes the temporary record beside the torrent a condition and keeps the
    // resume data that a new download would delete.
    return CreateBt(call, TaskKind::Bt, seed_path, seed_path_length, data_folder,
                    data_folder_length, selected_count, selected, tracker_count, trackers, task,
                    true);
}
TE_API te_result is_bt_tempfile_exist_u(const te_char* seed_path, uint32_t seed_path_length,
                                        uint32_t* exists) {
    TE_BEGIN(W{seed_path, seed_path_length}, exists);
    if (!seed_path || !exists) return TE_ERROR_GENERIC;
    // A scripted answer wins over the disk.
    *exists =
        uint32_t(call.Value(0, te::BtTempRecordExists(ToString(seed_path, seed_path_length))));
    return TE_OK;
}
TE_API te_result create_upload_bt_task_u(const te_char* seed_path, uint32_t seed_path_length,
                                         const te_char* data_folder, uint32_t data_folder_length,
                                         uint32_t selected_count, const uint32_t* selected,
                                         uint32_t tracker_count, const te_tracker_record* trackers,
                                         te_task_id* task) {
    TE_BEGIN(W{seed_path, seed_path_length}, W{data_folder, data_folder_length}, selected_count,
             selected, tracker_count, trackers, task);
    // The kind alone selects the upload rules in CreateBt: the data must be complete, and the task
    // starts as stopped with its files marked as received.
    return CreateBt(call, TaskKind::BtUpload, seed_path, seed_path_length, data_folder,
                    data_folder_length, selected_count, selected, tracker_count, trackers, task);
}
TE_API te_result set_bt_task_stat_para_u(te_task_id task, uint32_t seed_url_length,
                                         const te_char* seed_url, uint32_t reference_url_length,
                                         const te_char* reference_url, uint32_t stat_url_length,
                                         const te_char* stat_url, uint32_t flag) {
    TE_BEGIN(task, W{seed_url, seed_url_length}, W{reference_url, reference_url_length},
             W{stat_url, stat_url_length}, flag);
    return call.TaskResult(task);
}
TE_API te_result reset_bt_task_need_download_file(te_task_id task, uint32_t count,
                                                  const uint32_t* selected) {
    TE_BEGIN(task, count, selected);
    Task* t = call.engine().FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    // Indexing adds an empty entry for a file new to the task and leaves an existing entry, with
    // its received count, as it is. A null list adds nothing, whatever the count.
    for (uint32_t i = 0; selected && i < count; ++i) t->files[selected[i]];
    return TE_OK;
}
TE_API te_result set_bt_file_download_order(te_task_id task, uint32_t count,
                                            const uint32_t* order) {
    TE_BEGIN(task, count, order);
    return call.TaskResult(task);
}
TE_API te_result set_dap_priority_list(te_task_id task, uint32_t count, const uint32_t* order) {
    TE_BEGIN(task, count, order);
    return call.TaskResult(task);
}
TE_API te_result create_new_emule_task_u(const te_char* link, uint32_t link_length,
                                         const te_char* description, uint32_t description_length,
                                         const te_char* save_path, uint32_t save_path_length,
                                         const te_char* config_path, uint32_t config_path_length,
                                         const te_char* name, uint32_t name_length,
                                         te_task_id* task) {
    TE_BEGIN(W{link, link_length}, W{description, description_length},
             W{save_path, save_path_length}, W{config_path, config_path_length},
             W{name, name_length}, task);
    // The out id is checked before the temporary file is made. Create would refuse a null one too,
    // but by then a file without a task would be on disk.
    if (!link || !save_path || !task) return TE_ERROR_GENERIC;
    // An engine that cannot write its data file still holds the task (the file
    // simply is not there), unless the name is taken.
    const std::u16string folder = ToString(save_path, save_path_length);
    if (te::CreateEmuleTempFile(folder, ToString(name, name_length)) == te::DiskResult::kTaken)
        return TE_ERROR_PATH_TAKEN;
    const te_result r = Create(call, TaskKind::Emule, task, name, name_length, link, link_length);
    if (r != TE_OK) return r;
    // The lookup is sure to succeed because Create has just made the task. The folder and name are
    // the same as those given to CreateEmuleTempFile, so the task points at the file made above.
    te::SetEmuleData(call.engine().FindTask(*task), folder, ToString(name, name_length));
    return TE_OK;
}
TE_API te_result create_continued_emule_task_u(const te_char* link, uint32_t link_length,
                                               const te_char* description,
                                               uint32_t description_length,
                                               const te_char* save_path, uint32_t save_path_length,
                                               const te_char* config_path,
                                               uint32_t config_path_length, const te_char* name,
                                               uint32_t name_length, te_task_id* task) {
    TE_BEGIN(W{link, link_length}, W{description, description_length},
             W{save_path, save_path_length}, W{config_path, config_path_length},
             W{name, name_length}, task);
    // The out id is left for Create to check. That is enough here because nothing is written to
    // disk before it runs.
    if (!link || !save_path) return TE_ERROR_GENERIC;
    // Only the data already on disk can be continued.
    const std::u16string temp =
        te::EmuleTempFilePath(ToString(save_path, save_path_length), ToString(name, name_length));
    // An empty path means that no temporary file could be named from this folder and name. It is
    // refused along with a file that does not exist, before a task is made.
    if (temp.empty() || !os::FileExists(temp)) return TE_ERROR_GENERIC;
    const te_result r =
        Create(call, TaskKind::Emule, task, name, name_length, link, link_length, true);
    if (r != TE_OK) return r;
    te::SetEmuleData(call.engine().FindTask(*task), ToString(save_path, save_path_length),
                     ToString(name, name_length));
    return TE_OK;
}
TE_API te_result set_complete_file_name_u(te_task_id task, const te_char* name,
                                          uint32_t name_length) {
    TE_BEGIN(task, W{name, name_length});
    Task* t = call.engine().FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    // An unknown task and a bad name get different codes here. An empty name passes, since
    // IsP2spName allows it; only a null pointer or a name that is more than one component is
    // refused.
    if (!name || !IsP2spName(ToString(name, name_length))) return TE_ERROR_GENERIC;
    t->name = ToString(name, name_length);
    t->nameGiven = true;
    // The task's path has to follow the files. DataPathInUse and update_datafile_u compare against
    // it, and a stale value would make them miss this task.
    t->dataPath = te::RenameDataFiles(t->dataPath, t->name);
    return TE_OK;
}
TE_API te_result set_emule_task_stat_para_u(te_task_id task, const te_char* reference_url,
                                            uint32_t reference_url_length, const te_char* stat_url,
                                            uint32_t stat_url_length, uint32_t private_flag) {
    TE_BEGIN(task, W{reference_url, reference_url_length}, W{stat_url, stat_url_length},
             private_flag);
    return call.TaskResult(task);
}
TE_API te_result accelerate_task(te_task_id task, const char* token, uint32_t token_bytes) {
    TE_BEGIN(task, A{token, token_bytes});
    return call.TaskResult(task);
}
TE_API te_result set_user_id(const char* user_id, uint32_t user_id_bytes) {
    TE_BEGIN(A{user_id, user_id_bytes});
    return TE_OK;
}
TE_API te_result set_user_name(const char* user_name, uint32_t user_name_bytes) {
    TE_BEGIN(A{user_name, user_name_bytes});
    return TE_OK;
}
TE_API te_result set_ref_send_strategy(te_task_id task, uint32_t which, uint32_t send) {
    TE_BEGIN(task, which, send);
    Task* t = call.engine().FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    // Only a which of 0 changes whether the referer is sent. Other values are logged and still
    // answer TE_OK.
    if (which == 0) t->options.sendReferer = send != 0;
    return TE_OK;
}
TE_API te_result set_task_hub_type(te_task_id task, uint32_t hub_type) {
    TE_BEGIN(task, hub_type);
    return call.TaskResult(task);
}
TE_API te_result set_beyond_global_speed_limit(te_task_id task, uint32_t limit) {
    TE_BEGIN(task, limit);
    Task* t = call.engine().FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    // The limit goes to the task's own limiter, not the engine-wide one, and is passed on as it
    // is, without the factor of 1024 that set_speed_limit applies.
    t->options.limiter->SetRate(limit);
    return TE_OK;
}
TE_API te_result register_callback_func(te_state_callback callback) {
    TE_BEGIN_ANY_STATE(callback);
    if (!callback) return TE_ERROR_GENERIC;
    // A new callback replaces the earlier one. A null cannot be used to remove it; uninit does
    // that. The any-state form lets a caller register before init_u.
    call.engine().callback = callback;
    return TE_OK;
}
TE_API te_result query_flow_rate_info(uint64_t* download_bytes, uint64_t* upload_bytes) {
    TE_BEGIN(download_bytes, upload_bytes);
    if (!download_bytes || !upload_bytes) return TE_ERROR_GENERIC;
    *download_bytes = call.engine().global.download_bytes;
    *upload_bytes = call.engine().global.upload_bytes;
    return TE_OK;
}
TE_API te_result release_opt_result(te_handle handle) {
    TE_BEGIN_ANY_STATE(handle);
    te::Engine& e = call.engine();
    // Handles are erased on release, so releasing one twice lands in this branch. A forgotten
    // handle is also struck off its list, which means it is excused once and a second release of
    // it counts as bad.
    if (e.operations.erase(handle) == 0) {
        // A handle of the engine before a wiping crash is released once more, rightly.
        if (e.forgottenHandles.erase(handle) == 0) ++e.badReleases;
        return TE_NO_ENGINE_OPERATION;
    }
    // The table of live objects is keyed by pointers, so the handle is cast to one to serve as a
    // key. It must be erased together with the operation, or the handle would still be listed as
    // live.
    e.live[TE_CTL_LIVE_HANDLES].erase(reinterpret_cast<const void*>(uintptr_t(handle)));
    return TE_OK;
}
TE_API te_result notify_del_uncomp_task_u(const te_char* url, uint32_t url_length,
                                          const te_char* reference_url,
                                          uint32_t reference_url_length, uint32_t percent,
                                          const uint8_t* cid, uint32_t cid_length,
                                          uint64_t resource_size, uint32_t period) {
    TE_BEGIN(W{url, url_length}, W{reference_url, reference_url_length}, percent, cid, cid_length,
             resource_size, period);
    return TE_OK;
}
TE_API te_result create_magnet_task_u(const te_char* url, uint32_t url_length,
                                      const te_char* save_path, uint32_t save_path_length,
                                      const te_char* file_name, uint32_t file_name_length,
                                      te_task_id* task) {
    TE_BEGIN(W{url, url_length}, W{save_path, save_path_length}, W{file_name, file_name_length},
             task);
    // The out id is left to Create. Nothing is written to disk here; the folder is only remembered
    // on the task for later.
    if (!url || !save_path) return TE_ERROR_GENERIC;
    const te_result r =
        Create(call, TaskKind::Magnet, task, file_name, file_name_length, url, url_length);
    if (r == TE_OK) call.engine().FindTask(*task)->folder = ToString(save_path, save_path_length);
    return r;
}
TE_API te_result get_magnet_task_status(te_task_id task, int32_t* state) {
    TE_BEGIN(task, state);
    const Task* t = call.engine().FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    if (!state) return TE_ERROR_GENERIC;
    // -1 waiting, 0 stopped, 1 downloading, 2 torrent downloaded, 3 failed.
    int32_t s = -1;
    // The finished states are looked at first, then the running range, and last the started mark.
    // A task that was started and stopped gives 0, a fresh one keeps -1. The -1 is widened to 64
    // bits with its sign before it goes through Value, so casting the result back to 32 bits gives
    // -1 again.
    if (t->state == TE_TASK_STATE_COMPLETE) {
        s = 2;
    } else if (t->state == TE_TASK_STATE_FAILED) {
        s = 3;
    } else if (t->state >= TE_TASK_STATE_CONNECTING && t->state <= TE_TASK_STATE_TRANSFERRING) {
        s = 1;
    } else if (t->everStarted) {
        s = 0;
    }
    *state = int32_t(call.Value(0, uint64_t(int64_t(s))));
    return TE_OK;
}
TE_API te_result query_global_info_set(const te_query_options* options, te_global_info** info) {
    TE_BEGIN(options, info);
    if (!info) return TE_ERROR_GENERIC;
    te::Engine& e = call.engine();
    // A scripted record (te_ctl_set_answer_bytes, even an empty one) as it stands,
    // length, tick and mask included, in a zeroed block of at least the record's
    // size, so that a reader bounded by the fixed part stays inside it.
    if (const std::vector<uint8_t>* scripted = call.Bytes()) {
        // The larger of the two sizes is taken: a 10-byte script still gets a block of
        // sizeof(te_global_info) with zeros after the tenth byte, and a longer script gets its
        // full length.
        const size_t size = std::max(scripted->size(), sizeof(te_global_info));
        auto* block = static_cast<uint8_t*>(std::calloc(size, 1));
        if (!block) return TE_ERROR_GENERIC;
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes. The block then stays all zeros.
        if (!scripted->empty()) std::memcpy(block, scripted->data(), scripted->size());
        return te::HandOut(e, TE_CTL_LIVE_GLOBAL_INFO, reinterpret_cast<te_global_info*>(block),
                           info);
    }
    // The block is entered as live under this kind, and the caller has to give it back through
    // release_global_result_info_set.
    return te::HandOut(e, TE_CTL_LIVE_GLOBAL_INFO, te::BuildGlobalInfo(e.global, e.Tick()), info);
}
TE_API te_result release_global_result_info_set(te_global_info* info) {
    TE_BEGIN_ANY_STATE(info);
    return te::ReleaseLive(call, TE_CTL_LIVE_GLOBAL_INFO, info);
}
TE_API te_result query_emule_task_info_set_u(te_task_id task, const te_query_options* options,
                                             te_emule_task_info** info) {
    TE_BEGIN(task, options, info);
    // An empty script counts as none here and the record is built from the task.
    // query_global_info_set differs: there an empty script is an answer in itself.
    const std::vector<uint8_t>* scripted = call.Bytes();
    if (!scripted || scripted->empty())
        return te::QueryTaskInfo(call, task, info, TE_CTL_LIVE_EMULE_INFO, te::BuildEmuleInfo);
    // A scripted record (te_ctl_set_answer_bytes) as it stands, its length field
    // set to its true size.
    if (!call.engine().FindTask(task)) return TE_ERROR_NO_TASK;
    if (!info) return TE_ERROR_GENERIC;
    // The block must have room for the length field written below. A 2-byte script therefore gets
    // 4 bytes, while one of 100 bytes gets exactly 100.
    const uint32_t size = uint32_t(std::max<size_t>(scripted->size(), sizeof(uint32_t)));
    auto* block = static_cast<uint8_t*>(std::calloc(size, 1));
    if (!block) return TE_ERROR_GENERIC;
    std::memcpy(block, scripted->data(), scripted->size());
    // Written after the script is copied, so it replaces whatever the script had in its first four
    // bytes. In the 2-byte case the whole record ends up as just the length, 4.
    std::memcpy(block, &size, sizeof size);
    return te::HandOut(call.engine(), TE_CTL_LIVE_EMULE_INFO,
                       reinterpret_cast<te_emule_task_info*>(block), info);
}
TE_API te_result release_emule_task_result_info_set_u(te_emule_task_info* info) {
    TE_BEGIN_ANY_STATE(info);
    // The release must name the kind under which the record was handed out. Each release function
    // here goes with one kind of record.
    return te::ReleaseLive(call, TE_CTL_LIVE_EMULE_INFO, info);
}
TE_API te_result query_p2sp_task_info_set_u(te_task_id task, const te_query_options* options,
                                            te_p2sp_task_info** info) {
    TE_BEGIN(task, options, info);
    return te::QueryTaskInfo(call, task, info, TE_CTL_LIVE_P2SP_INFO, te::BuildP2spInfo);
}
TE_API te_result release_p2sp_task_result_info_set_u(te_p2sp_task_info* info) {
    TE_BEGIN_ANY_STATE(info);
    return te::ReleaseLive(call, TE_CTL_LIVE_P2SP_INFO, info);
}
TE_API te_result query_bt_task_info_set(te_task_id task, const te_bt_task_info_request* request,
                                        te_bt_task_info** info) {
    TE_BEGIN(task, request, info);
    return te::QueryTaskInfo(call, task, info, TE_CTL_LIVE_BT_INFO,
                             [request](Task& t, uint32_t tick) {
                                 // The echo is stored on the task before the record is built, so
                                 // BuildBtInfo works with the value of this request. With a null
                                 // request the value from an earlier one stays.
                                 if (request) t.echo = request->echo;
                                 return te::BuildBtInfo(t, tick, te::ReadFileQueries(request));
                             });
}
TE_API te_result release_bt_task_result_info_set(te_bt_task_info* info) {
    TE_BEGIN_ANY_STATE(info);
    return te::ReleaseLive(call, TE_CTL_LIVE_BT_INFO, info);
}
TE_API te_result get_task_channel_data_ex(te_task_id task, uint64_t* capacity0, uint64_t* capacity3,
                                          uint64_t* capacity4, uint64_t* capacity2, uint64_t* total,
                                          uint32_t* tick) {
    TE_BEGIN(task, capacity0, capacity3, capacity4, capacity2, total, tick);
    const Task* t = call.engine().FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    // All outputs are required and are checked before the first is written, so a refusal leaves
    // the caller's variables as they were. The scripted values below are numbered by parameter
    // position, not by the number in the name: slot 1 is capacity3, slot 2 is capacity4 and slot 3
    // is capacity2.
    if (!capacity0 || !capacity3 || !capacity4 || !capacity2 || !total || !tick)
        return TE_ERROR_GENERIC;
    *capacity0 = call.Value(0, t->received);
    *capacity3 = call.Value(1, 0);
    *capacity4 = call.Value(2, 0);
    *capacity2 = call.Value(3, 0);
    *total = call.Value(4, t->received);
    *tick = call.engine().Tick();
    return TE_OK;
}
TE_API te_result query_p2sp_task_info_ex_u(te_task_id task, te_p2sp_task_info_ex* info,
                                           uint32_t* tick) {
    TE_BEGIN(task, info, tick);
    te::Engine& e = call.engine();
    Task* t = e.FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    if (!info || !tick) return TE_ERROR_GENERIC;
    // The task is brought up to date before anything is read from it, so that state, counters and
    // sizes in the record all belong to the same moment.
    e.Advance(t);
    *info = te_p2sp_task_info_ex{};
    info->state = t->state;
    const te_ctl_task_counters counters = t->Counters();
    // A running task is reported as using its origin; the value is derived from the state and not
    // from a count of open connections.
    info->origin_used = t->Running() ? 1 : 0;
    info->origin_supports_ranges = t->originRanges ? 1 : 0;
    info->using_resources = counters.resources_in_use;
    info->additional_resources = counters.additional_resources;
    info->total_resources = counters.resources_total;
    info->server_resources = counters.server_resources;
    info->file_size = t->fileSize;
    info->received = t->received;
    info->valid_received = t->ValidReceived();
    info->file_created = t->fileCreated;
    // The name is cut to 1024 characters, so one of 1500 gives a length of 1024. The copy below
    // uses this length and adds no terminator, so readers should go by name_length.
    info->name_length = uint32_t(std::min<size_t>(t->name.size(), 1024));
    std::copy(t->name.begin(), t->name.begin() + info->name_length, info->name);
    info->sent = t->sent;
    *tick = e.Tick();
    return TE_OK;
}
TE_API te_result submit_create_transfer_task_opt(uint32_t first, uint32_t second, te_handle* handle,
                                                 te_task_id* task) {
    TE_BEGIN(first, second, handle, task);
    // The task pointer is checked and the operation submitted before the task is made. A refused
    // submit therefore leaves no transfer task behind.
    if (!task) return TE_ERROR_GENERIC;
    const te_result r = call.Submit(handle, TE_NO_ENGINE_TASK, false, {first, second});
    if (r != TE_OK) return r;
    *task = call.engine().NewTask(TaskKind::Transfer);
    // The operation was submitted without a task and is tied to the new one only here.
    // query_create_transfer_task_result relies on this link to find it.
    call.engine().operations[*handle].task = *task;
    return TE_OK;
}
TE_API te_result query_create_transfer_task_result(te_handle handle, uint32_t* created) {
    TE_BEGIN_QUERY(handle, created);
    te::Operation* op = nullptr;
    // The default answer is 1 while the task exists. If it was deleted between submit and query,
    // the lookup fails and 0 is reported, still with TE_OK.
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    if (!created) return TE_ERROR_GENERIC;
    *created = uint32_t(call.Value(0, call.engine().FindTask(op->task) ? 1 : 0));
    return TE_OK;
}
TE_API te_result submit_get_bt_task_info_set_opt(te_task_id task,
                                                 const te_bt_task_info_request* request,
                                                 te_handle* handle) {
    TE_BEGIN(task, request, handle);
    if (!request) return TE_ERROR_GENERIC;
    // The file queries are read from the request now and kept as the operation's parameters, so
    // the later query does not need the caller's request any more.
    std::vector<uint32_t> queries = te::ReadFileQueries(request);
    const te_result r =
        call.Submit(handle, task, true, std::vector<uint64_t>(queries.begin(), queries.end()));
    // The lookup needs no null check: Submit was told to require the task, so success means that
    // it exists.
    if (r == TE_OK) call.engine().FindTask(task)->echo = request->echo;
    return r;
}
TE_API te_result query_get_bt_task_info_set_result(te_handle handle, te_bt_task_info** info) {
    TE_BEGIN_QUERY(handle, info);
    te::Operation* op = nullptr;
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    if (!info) return TE_ERROR_GENERIC;
    te::Engine& e = call.engine();
    // The task may have been deleted since the submit, so it is looked up again. Without a task
    // there is nothing to build a record from, and unlike in QueryId this is an error.
    Task* t = e.FindTask(op->task);
    if (!t) return TE_ERROR_NO_TASK;
    e.Advance(t);
    // Turns the stored 64-bit parameters back into the 32-bit indices they were at submit. The
    // record is built from the task as it is now, not as it was when the request was made.
    const std::vector<uint32_t> fileQueries(op->params.begin(), op->params.end());
    return te::HandOut(e, TE_CTL_LIVE_BT_INFO, te::BuildBtInfo(*t, e.Tick(), fileQueries), info);
}
TE_API te_result allocate_session_id(uint64_t* session_id) {
    TE_BEGIN(session_id);
    // Checked before the counter is used, so a refused call takes no id. Two calls that succeed in
    // a row get n and n + 1.
    if (!session_id) return TE_ERROR_GENERIC;
    *session_id = call.engine().nextSessionId++;
    return TE_OK;
}
TE_API te_result set_res_query_cid_with_size(te_task_id task, const uint8_t* cid,
                                             uint64_t file_size) {
    TE_BEGIN(task, cid, file_size);
    return call.TaskResult(task);
}
TE_API te_result re_query_task_resource_info(te_task_id task) {
    TE_BEGIN(task);
    return call.TaskResult(task);
}
TE_API te_result submit_get_failure_detail_opt(te_task_id task, te_handle* handle) {
    TE_BEGIN(task, handle);
    return call.Submit(handle, task, true);
}
TE_API te_result query_get_failure_detail_result(te_handle handle, uint32_t* code) {
    TE_BEGIN_QUERY(handle, code);
    // The code is read from the task at query time, so a failure that happens after the submit is
    // still reported.
    return te::QueryTaskNumber(call, handle, code, &Task::failureCode);
}
TE_API te_result get_task_res_stat_data(te_task_id task, uint32_t* stat1, uint32_t* stat2,
                                        uint32_t* stat3, uint32_t* stat4, uint32_t* stat5,
                                        uint32_t* stat6, uint32_t* stat7) {
    TE_BEGIN(task, stat1, stat2, stat3, stat4, stat5, stat6, stat7);
    const Task* t = call.engine().FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    uint32_t* outs[7] = {stat1, stat2, stat3, stat4, stat5, stat6, stat7};
    // All seven pointers are checked before the first number is written, so the caller gets either
    // all of them or none.
    for (uint32_t* out : outs) {
        if (!out) return TE_ERROR_GENERIC;
    }
    for (int i = 0; i < 7; ++i) *outs[i] = t->stats[i];
    return TE_OK;
}
TE_API te_result query_downloaded_blocks(te_task_id task, te_block_list* blocks) {
    TE_BEGIN(task, blocks);
    const Task* t = call.engine().FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    if (!blocks) return TE_ERROR_GENERIC;
    // Room for at least one entry is asked for even when there are no blocks, because malloc(0)
    // may return null and would then look like a failure. The caller gets a count of 0 with a
    // pointer that can still be released.
    auto* entries = static_cast<te_channel_entry*>(
        std::malloc(std::max<size_t>(1, t->blocks.size()) * sizeof(te_channel_entry)));
    if (!entries) return TE_ERROR_GENERIC;
    if (!t->blocks.empty())
        std::memcpy(entries, t->blocks.data(), t->blocks.size() * sizeof(te_channel_entry));
    blocks->count = uint32_t(t->blocks.size());
    blocks->entries = entries;
    // Only the entries array is entered as live, not the te_block_list, which belongs to the
    // caller. release_blocks_info looks it up by this same pointer, so the caller must not change
    // the entries field in between.
    call.engine().AddLive(TE_CTL_LIVE_BLOCK_LIST, entries);
    return TE_OK;
}
TE_API te_result release_blocks_info(te_block_list* blocks) {
    TE_BEGIN_ANY_STATE(blocks);
    if (!blocks) return TE_ERROR_GENERIC;
    const te_result r = te::ReleaseLive(call, TE_CTL_LIVE_BLOCK_LIST,
                                        const_cast<te_channel_entry*>(blocks->entries));
    // On a failed release the list keeps its pointer and count, so the caller can still see what
    // was refused.
    if (r != TE_OK) return r;
    // Clearing the fields keeps the caller from reading the released entries through this list.
    blocks->entries = nullptr;
    blocks->count = 0;
    return TE_OK;
}
TE_API te_result query_bt_file_info(te_task_id task, uint32_t torrent_index, uint64_t* size,
                                    uint64_t* received, uint32_t* state) {
    TE_BEGIN(task, torrent_index, size, received, state);
    const Task* t = call.engine().FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    if (!size || !received || !state) return TE_ERROR_GENERIC;
    // find is used and not the index operator, because a query must not add a file to the task. An
    // index that was not among the task's files is refused and the outputs stay unwritten.
    auto it = t->files.find(torrent_index);
    if (it == t->files.end()) return TE_ERROR_GENERIC;
    *size = it->second.size;
    *received = it->second.received;
    *state = it->second.state;
    return TE_OK;
}
