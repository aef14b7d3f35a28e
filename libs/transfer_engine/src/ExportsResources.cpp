// The exported functions of resources, per-file queries, kernel-wide queries and
// protection settings.
#include <algorithm>
#include <cstring>

#include "ExportHelpers.h"

using te::A;
using te::Task;
using te::W;

namespace {

// Member resources (Members.h): what the submits add and the discards take off.
void AddMemberTo(te::Call& call, te_task_id task, te::MemberResource member) REQUIRES(te::g_mutex) {
    // A task that FindTask does not know is skipped silently, so callers get no sign that nothing
    // was recorded. The submits in this file call this only after Submit has returned TE_OK, and
    // g_mutex must already be held because the task's member list is changed in place.
    if (Task* t = call.engine().FindTask(task)) te::AddMember(&t->members, std::move(member));
}
// Submits first and records the member only when that succeeds, so a refused submit leaves the
// task's list as it was. The peer id arrives without a length: each caller must already have
// checked that it is non-null and 16 bytes long.
te_result SubmitPeer(te::Call& call, te_handle* handle, te_task_id task, uint32_t file_index,
                     uint32_t resource_type, const uint8_t* peer_id) REQUIRES(te::g_mutex) {
    const te_result r = call.Submit(handle, task, true, {file_index, resource_type});
    if (r == TE_OK) AddMemberTo(call, task, {file_index, resource_type, te::PeerMemberId(peer_id)});
    return r;
}
// Shared by both peer discards. The task is looked up before the id is checked, so a call with an
// unknown task and a bad id reports TE_ERROR_NO_TASK. The peer submits check in the other order,
// id first.
te_result DiscardPeer(te::Call& call, te_task_id task, uint32_t file_index, const uint8_t* peer_id,
                      uint32_t peer_id_length) REQUIRES(te::g_mutex) {
    Task* t = call.engine().FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    if (!peer_id || peer_id_length != 16) return TE_ERROR_GENERIC;
    // A peer discard carries no resource type, so 0 fills that argument and the last one is true;
    // remove_server_resource_ex_u passes its own type and false instead. Nothing is read back from
    // the removal, so the discard answers TE_OK whether or not the peer was listed.
    te::RemoveMembers(&t->members, file_index, te::PeerMemberId(peer_id), 0, true);
    return TE_OK;
}

}  // namespace

TE_API te_result submit_add_server_resource_extendable_u_opt(te_task_id task, uint32_t file_index,
                                                             const te_vip_server_record* record,
                                                             te_handle* handle) {
    // TE_BEGIN has to stay the first statement, since the `call` object used by the rest of the
    // body comes from it. It is given the arguments in the order of the signature, with W and A
    // pairing a text pointer with its length.
    TE_BEGIN(task, file_index, record, handle);
    // The size must match exactly, not merely be large enough. A record built with another layout
    // is turned away before its remaining fields are read, and before Submit is reached.
    if (!record || record->size != sizeof(te_vip_server_record)) return TE_ERROR_GENERIC;
    const te_result r = call.Submit(handle, task, true, {file_index});
    if (r == TE_OK) {
        // The record is kept only once the submit has been accepted, so a refused call leaves no
        // copy behind under this task.
        call.KeepRecord(record, task);
        // The length given by the record is capped before the URL is read: 30 stays 30, while 5000
        // becomes 1024. The file index and resource type stored with the id are what a later
        // removal or member query selects on.
        AddMemberTo(
            call, task,
            {file_index, record->resource_type,
             te::ServerMemberId(record->url, std::min<uint32_t>(record->url_length, 1024))});
    }
    return r;
}
// Only the file index and resource type go into the operation, and the URL additionally forms the
// member's id. The reference URL and cookie are handed to TE_BEGIN and play no part in either, so
// two submits that differ only in those produce the same member values.
TE_API te_result submit_add_server_resource_ex_u_opt(
    te_task_id task, const te_char* url, uint32_t url_length, const te_char* reference_url,
    uint32_t reference_url_length, const te_char* cookie, uint32_t cookie_length,
    uint32_t file_index, uint32_t resource_type, te_handle* handle) {
    TE_BEGIN(task, W{url, url_length}, W{reference_url, reference_url_length},
             W{cookie, cookie_length}, file_index, resource_type, handle);
    // Checked before Submit, so a missing URL starts no operation and adds no member.
    if (!url) return TE_ERROR_GENERIC;
    const te_result r = call.Submit(handle, task, true, {file_index, resource_type});
    if (r == TE_OK)
        AddMemberTo(call, task, {file_index, resource_type, te::ServerMemberId(url, url_length)});
    return r;
}
TE_API te_result remove_server_resource_ex_u(te_task_id task, const te_char* url,
                                             uint32_t url_length, uint32_t file_index,
                                             uint32_t resource_type) {
    TE_BEGIN(task, W{url, url_length}, file_index, resource_type);
    Task* t = call.engine().FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    // The id is built by the same ServerMemberId that the server submits use, so the caller has to
    // name the URL as it was added. Unlike a peer discard, the resource type takes part here, and
    // a call that removes nothing still ends in TE_OK.
    te::RemoveMembers(&t->members, file_index, te::ServerMemberId(url, url_length), resource_type,
                      false);
    return TE_OK;
}
TE_API te_result submit_get_acc_cdn_res_count_and_gcid_opt(te_task_id task, uint32_t file_index,
                                                           uint32_t gcid_length,
                                                           te_handle* handle) {
    TE_BEGIN(task, file_index, gcid_length, handle);
    return call.Submit(handle, task, true, {file_index});
}
// Second half of a submit and query pair: the handle leads to the operation, the operation to its
// task, and the figures are read from the task as it is now, not as it was at submit time.
TE_API te_result query_get_acc_cdn_res_count_and_gcid_result(te_handle handle, uint32_t* count,
                                                             uint32_t* state, uint8_t* gcid,
                                                             uint32_t* gcid_length) {
    TE_BEGIN_QUERY(handle, count, state, gcid, gcid_length);
    te::Operation* op = nullptr;
    // Any result other than TE_OK goes straight back to the caller, before the output pointers are
    // looked at. A caller therefore sees the state of the handle first, even if it also passed a
    // null output.
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    if (!count || !state) return TE_ERROR_GENERIC;
    const Task* t = call.engine().FindTask(op->task);
    // The task can have gone between the submit and this query, because the operation is followed
    // back to it by id alone. That case needs its own answer here.
    if (!t) return TE_ERROR_NO_TASK;
    *count = uint32_t(call.Value(0, t->vip.size()));
    *state = uint32_t(call.Value(1, 2));
    // By this point count and state are already written, so they hold values even if WriteId
    // returns an error. The gcid buffer and its length pointer are left to WriteId, and a task
    // without a gcid hands out UnknownId() rather than its empty field.
    return te::WriteId(gcid, gcid_length, t->hasGcid ? t->gcid : te::UnknownId());
}
// The answer depends on the task alone. No entry is added to the task's member list here, so
// query_get_member_res_info_result shows no change after this call.
TE_API te_result add_member_cdn_resources(te_task_id task, uint32_t file_index) {
    TE_BEGIN(task, file_index);
    return call.TaskResult(task);
}
TE_API te_result discard_member_cdn_resource(te_task_id task) {
    TE_BEGIN(task);
    return call.TaskResult(task);
}
TE_API te_result submit_add_peer_resource_opt(
    te_task_id task, uint32_t file_index, const uint8_t* peer_id, uint32_t peer_id_length,
    const te_char* ip, uint32_t ip_length, uint32_t tcp_port, uint32_t udp_port, uint32_t ability,
    uint32_t origin, uint32_t resource_type, uint32_t level, uint32_t priority, te_handle* handle) {
    TE_BEGIN(task, file_index, peer_id, peer_id_length, W{ip, ip_length}, tcp_port, udp_port,
             ability, origin, resource_type, level, priority, handle);
    // SubmitPeer and PeerMemberId receive only the pointer, so this is the last place where the
    // length can be compared with the 16 bytes an id needs.
    if (!peer_id || peer_id_length != 16) return TE_ERROR_GENERIC;
    return SubmitPeer(call, handle, task, file_index, resource_type, peer_id);
}
// Takes two resource types, and only resource_type is stored with the operation and the member.
// Exchanging it with upload_resource_type would make member queries select on the wrong value.
TE_API te_result submit_add_peer_resource1_opt(
    te_task_id task, uint32_t file_index, const uint8_t* peer_id, uint32_t peer_id_length,
    const te_char* ip, uint32_t ip_length, uint32_t tcp_port, uint32_t udp_port, uint32_t ability,
    uint32_t origin, uint32_t upload_resource_type, uint32_t resource_type, uint32_t level,
    uint32_t priority, const te_char* authentication, uint32_t authentication_length,
    te_handle* handle) {
    TE_BEGIN(task, file_index, peer_id, peer_id_length, W{ip, ip_length}, tcp_port, udp_port,
             ability, origin, upload_resource_type, resource_type, level, priority,
             W{authentication, authentication_length}, handle);
    if (!peer_id || peer_id_length != 16) return TE_ERROR_GENERIC;
    return SubmitPeer(call, handle, task, file_index, resource_type, peer_id);
}
TE_API te_result discard_peer_resource(te_task_id task, uint32_t file_index, const uint8_t* peer_id,
                                       uint32_t peer_id_length) {
    TE_BEGIN(task, file_index, peer_id, peer_id_length);
    return DiscardPeer(call, task, file_index, peer_id, peer_id_length);
}
// The task is checked first so that nothing is kept for an unknown one. The record is then stored
// twice, once through KeepRecord and once through KeepTaskRecord with index 0; the buffer itself
// goes only to TE_BEGIN.
TE_API te_result set_addition_info(te_task_id task, const te_socket_connect_record* record,
                                   const uint8_t* buffer, uint32_t buffer_length) {
    TE_BEGIN(task, record, buffer, buffer_length);
    const te_result r = call.TaskResult(task);
    if (r != TE_OK) return r;
    call.KeepRecord(record, task);
    call.KeepTaskRecord(record, task, 0);
    return r;
}
// remote_low and remote_high are not part of the member. Two calls with the same file, type and
// peer id but different remote values therefore pass identical member values to AddMember.
TE_API te_result submit_add_no_gcid_peer_resource_opt(
    te_task_id task, uint32_t file_index, const uint8_t* peer_id, uint32_t peer_id_length,
    const te_char* ip, uint32_t ip_length, uint32_t tcp_port, uint32_t udp_port, uint32_t ability,
    uint32_t origin, uint32_t resource_type, uint32_t level, uint32_t priority, uint32_t remote_low,
    uint32_t remote_high, te_handle* handle) {
    TE_BEGIN(task, file_index, peer_id, peer_id_length, W{ip, ip_length}, tcp_port, udp_port,
             ability, origin, resource_type, level, priority, remote_low, remote_high, handle);
    if (!peer_id || peer_id_length != 16) return TE_ERROR_GENERIC;
    return SubmitPeer(call, handle, task, file_index, resource_type, peer_id);
}
TE_API te_result submit_add_no_gcid_peer_resource1_opt(
    te_task_id task, uint32_t file_index, const uint8_t* peer_id, uint32_t peer_id_length,
    const te_char* ip, uint32_t ip_length, uint32_t tcp_port, uint32_t udp_port, uint32_t ability,
    uint32_t origin, uint32_t upload_resource_type, uint32_t resource_type, uint32_t level,
    uint32_t priority, uint32_t remote_low, uint32_t remote_high, const te_char* authentication,
    uint32_t authentication_length, te_handle* handle) {
    TE_BEGIN(task, file_index, peer_id, peer_id_length, W{ip, ip_length}, tcp_port, udp_port,
             ability, origin, upload_resource_type, resource_type, level, priority, remote_low,
             remote_high, W{authentication, authentication_length}, handle);
    if (!peer_id || peer_id_length != 16) return TE_ERROR_GENERIC;
    return SubmitPeer(call, handle, task, file_index, resource_type, peer_id);
}
// Follows the same path as discard_peer_resource: file index and peer id select the member, and
// the remote values do not narrow the choice. A peer added by one family of submits can thus be
// taken off by the other family's discard.
TE_API te_result discard_no_gcid_peer_resource(te_task_id task, uint32_t file_index,
                                               uint32_t remote_low, uint32_t remote_high,
                                               const uint8_t* peer_id, uint32_t peer_id_length) {
    TE_BEGIN(task, file_index, remote_low, remote_high, peer_id, peer_id_length);
    return DiscardPeer(call, task, file_index, peer_id, peer_id_length);
}
// The arguments go to TE_BEGIN and the body itself checks nothing and changes no task, so every
// combination of values is accepted. The speed limits and the on/off switches further down work
// the same way.
TE_API te_result forbid_pipes(uint8_t kind, uint8_t sub_kind, uint8_t forbid) {
    TE_BEGIN(kind, sub_kind, forbid);
    return TE_OK;
}
TE_API te_result limit_zk_speed(uint32_t limit) {
    TE_BEGIN(limit);
    return TE_OK;
}
TE_API te_result limit_zk_speed_ex(uint32_t download_limit, uint32_t upload_limit) {
    TE_BEGIN(download_limit, upload_limit);
    return TE_OK;
}
TE_API te_result submit_get_count_of_resource(te_task_id task, uint32_t file_index,
                                              te_handle* handle) {
    TE_BEGIN(task, file_index, handle);
    return call.Submit(handle, task, true, {file_index});
}
TE_API te_result query_get_count_of_resource(te_handle handle, uint32_t* count,
                                             te_resource_count_entry* entries, uint32_t* state) {
    TE_BEGIN_QUERY(handle, count, entries, state);
    te::Operation* op = nullptr;
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    // Only state is checked here, as count and entries are passed on to WriteScriptedEntries
    // together with the size of one entry.
    if (!state) return TE_ERROR_GENERIC;
    const te_result r =
        te::WriteScriptedEntries(call, entries, count, sizeof(te_resource_count_entry));
    // Leaving here keeps *state untouched when the entries could not be written, so a caller
    // should read it only after TE_OK.
    if (r != TE_OK) return r;
    *state = uint32_t(call.Value(0, 2));
    return TE_OK;
}
TE_API te_result add_resources(te_task_id task, uint32_t file_index, uint32_t kind) {
    TE_BEGIN(task, file_index, kind);
    return call.TaskResult(task);
}
TE_API te_result discard_resources(te_task_id task, uint32_t file_index, uint32_t kind) {
    TE_BEGIN(task, file_index, kind);
    return call.TaskResult(task);
}
// The return value is the number itself, not a status. The second argument to Value is -1 widened
// to 64 bits, all bits set, and the cast to int32_t turns that back into -1; a value of 4711 comes
// back as 4711.
TE_API te_result get_ep_process_id(void) {
    TE_BEGIN();
    return int32_t(call.Value(0, uint64_t(int64_t(-1))));
}
// The two lengths given here are not stored with the operation. The query takes its own lengths
// and uses those when it copies the ids.
TE_API te_result submit_get_res_hub_info_opt(te_task_id task, uint32_t cid_length,
                                             uint32_t gcid_length, te_handle* handle) {
    TE_BEGIN(task, cid_length, gcid_length, handle);
    return call.Submit(handle, task, true);
}
TE_API te_result query_get_res_hub_info_result(te_handle handle, uint32_t* state, uint8_t* cid,
                                               uint32_t cid_length, uint8_t* gcid,
                                               uint32_t gcid_length, uint64_t* file_size) {
    TE_BEGIN_QUERY(handle, state, cid, cid_length, gcid, gcid_length, file_size);
    te::Operation* op = nullptr;
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    if (!state || !cid || !gcid || !file_size) return TE_ERROR_GENERIC;
    const Task* t = call.engine().FindTask(op->task);
    if (!t) return TE_ERROR_NO_TASK;
    *state = uint32_t(call.Value(0, t->hasCid && t->hasGcid ? 1 : 0));
    // At most 20 bytes are copied: a length of 16 yields the first 16, and a length of 64 yields
    // 20 and leaves the rest of the caller's buffer as it was. Both ids are copied even when the
    // task has not got them yet, so the caller has to judge them by state.
    std::memcpy(cid, t->cid.data(), std::min<uint32_t>(cid_length, 20));
    std::memcpy(gcid, t->gcid.data(), std::min<uint32_t>(gcid_length, 20));
    *file_size = t->fileSize;
    return TE_OK;
}
TE_API te_result set_origin_request_header(te_task_id task, const char* header,
                                           uint32_t header_bytes) {
    TE_BEGIN(task, A{header, header_bytes});
    te::Task* t = call.engine().FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    // A null header counts as empty text whatever header_bytes says; building a std::string from a
    // null pointer and a nonzero length would be undefined. The explicit length means that no
    // terminating zero is needed.
    const std::string text = header ? std::string(header, header_bytes) : std::string();
    if (!te::IsRequestHeaderText(text)) return TE_ERROR_GENERIC;
    // Replaces the whole header text instead of appending to it, and only after the check has
    // passed, so a refused text leaves the earlier headers in force.
    t->options.headers = text;
    return TE_OK;
}
TE_API te_result set_origin_resource_type(te_task_id task, uint32_t type) {
    TE_BEGIN(task, type);
    return call.TaskResult(task);
}
TE_API te_result set_need_download_video_file_index(te_task_id task, uint32_t file_index,
                                                    uint32_t time) {
    TE_BEGIN(task, file_index, time);
    return call.TaskResult(task);
}
TE_API te_result submit_get_acc_cdn_info_opt(te_task_id task, uint32_t file_index, uint32_t count,
                                             te_handle* handle) {
    TE_BEGIN(task, file_index, count, handle);
    // The count is stored as the operation's second parameter, but the matching query does not
    // read it back: it works with the count pointer passed to the query itself.
    return call.Submit(handle, task, true, {file_index, count});
}
TE_API te_result query_get_acc_cdn_info_result(te_handle handle, uint32_t* count,
                                               te_vip_resource_entry* entries, uint32_t* state) {
    TE_BEGIN_QUERY(handle, count, entries, state);
    te::Operation* op = nullptr;
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    // count and entries are not tested here because whichever of the two writers is chosen below
    // receives them both.
    if (!state) return TE_ERROR_GENERIC;
    const Task* t = call.engine().FindTask(op->task);
    if (!t) return TE_ERROR_NO_TASK;
    // Scripted entries (te_ctl_set_answer_bytes) stand in for the task's own.
    const te_result r =
        call.Bytes() ? te::WriteScriptedEntries(call, entries, count, sizeof(te_vip_resource_entry))
                     : te::WriteEntriesOf(entries, count, t->vip);
    if (r != TE_OK) return r;
    *state = uint32_t(call.Value(0, 2));
    return TE_OK;
}
// Answers at once, without a handle. The byte counts belong to the task as a whole here, so the
// file index does not change which entries are written.
TE_API te_result get_data_bytes_of_resource(te_task_id task, uint32_t file_index, uint32_t* count,
                                            te_byte_count_entry* entries) {
    TE_BEGIN(task, file_index, count, entries);
    const Task* t = call.engine().FindTask(task);
    if (!t) return TE_ERROR_NO_TASK;
    return te::WriteEntriesOf(entries, count, t->byteCounts);
}
TE_API te_result submit_get_head_first_status_opt(te_task_id task, uint32_t file_index,
                                                  te_handle* handle) {
    TE_BEGIN(task, file_index, handle);
    return call.Submit(handle, task, true, {file_index});
}
TE_API te_result query_get_head_first_status_result(te_handle handle, uint32_t* status) {
    TE_BEGIN_QUERY(handle, status);
    // The braces hold one number for each output pointer that follows, matched by position. An
    // added output needs an added number, as in the three-value queries further down.
    return te::QueryNumbers(call, handle, {0}, status);
}
TE_API te_result submit_get_rmt_task_status_opt(te_task_id task, uint32_t file_index,
                                                te_handle* handle) {
    TE_BEGIN(task, file_index, handle);
    return call.Submit(handle, task, true, {file_index});
}
TE_API te_result query_get_rmt_task_status_result(te_handle handle, uint32_t* status) {
    TE_BEGIN_QUERY(handle, status);
    return te::QueryNumbers(call, handle, {0}, status);
}
TE_API te_result submit_get_is_support_dispatch_strategy_opt(te_task_id task, uint32_t kind,
                                                             te_handle* handle) {
    TE_BEGIN(task, kind, handle);
    return call.Submit(handle, task, true, {kind});
}
TE_API te_result query_get_is_support_dispatch_strategy_result(te_handle handle, uint32_t* state) {
    TE_BEGIN_QUERY(handle, state);
    // The number passed is 1, where the neighbouring status queries pass 0. Copying one of those
    // lines here would change the answer.
    return te::QueryNumbers(call, handle, {1}, state);
}
TE_API te_result submit_get_default_listen_port_opt(te_handle* handle) {
    TE_BEGIN(handle);
    // Kernel-wide questions belong to no task, so they pair TE_NO_ENGINE_TASK with false, where
    // the submits made for a task pass its id and true. The two arguments have to change together.
    return call.Submit(handle, TE_NO_ENGINE_TASK, false);
}
TE_API te_result query_default_listen_port_result(te_handle handle, uint32_t* first,
                                                  uint32_t* second) {
    TE_BEGIN_QUERY(handle, first, second);
    return te::QueryNumbers(call, handle, {0, 0}, first, second);
}
TE_API te_result set_channel_switch(uint32_t channel, uint32_t value) {
    TE_BEGIN(channel, value);
    return TE_OK;
}
TE_API te_result submit_get_score_and_level_opt(te_handle* handle) {
    TE_BEGIN(handle);
    return call.Submit(handle, TE_NO_ENGINE_TASK, false);
}
TE_API te_result query_score_and_level_result(te_handle handle, uint32_t* a, uint32_t* b,
                                              uint32_t* c) {
    TE_BEGIN_QUERY(handle, a, b, c);
    return te::QueryNumbers(call, handle, {0, 0, 0}, a, b, c);
}
TE_API te_result set_jmp_key(const char* key, uint32_t key_bytes, uint32_t third) {
    TE_BEGIN(A{key, key_bytes}, third);
    // Only a null pointer is refused; a non-null key with a length of zero is accepted.
    return key ? TE_OK : TE_ERROR_GENERIC;
}
TE_API te_result set_over_story_application(uint32_t application, uint32_t download_limit,
                                            uint32_t upload_limit) {
    TE_BEGIN(application, download_limit, upload_limit);
    return TE_OK;
}
TE_API te_result add_process_to_protected_process_list(const te_char* const* names, uint32_t count,
                                                       uint32_t kind) {
    TE_BEGIN(names, count, kind);
    // The condition reads as (names && kind <= 4), so kinds 0 to 4 pass and 5 is refused. The
    // count is not tested: a non-null list with a count of 0 gives TE_OK.
    return names && kind <= 4 ? TE_OK : TE_ERROR_GENERIC;
}
// Applies the same test as the add call and consults no list, so removing names that were never
// added also succeeds.
TE_API te_result remove_process_from_proteced_process_list(const te_char* const* names,
                                                           uint32_t count, uint32_t kind) {
    TE_BEGIN(names, count, kind);
    return names && kind <= 4 ? TE_OK : TE_ERROR_GENERIC;
}
TE_API te_result notify_current_lan_user_count(uint32_t count) {
    TE_BEGIN(count);
    return TE_OK;
}
TE_API te_result submit_set_dcdn_quota_opt(const te_char* text, uint32_t text_length,
                                           uint64_t quota, uint32_t value, te_handle* handle) {
    TE_BEGIN(W{text, text_length}, quota, value, handle);
    if (!text) return TE_ERROR_GENERIC;
    return call.Submit(handle, TE_NO_ENGINE_TASK, false, {quota, value});
}
TE_API te_result query_set_dcdn_quota_result(te_handle handle, uint32_t* answer) {
    TE_BEGIN_QUERY(handle, answer);
    return te::QueryNumbers(call, handle, {0}, answer);
}
TE_API te_result switch_dcdn_func(uint32_t on) {
    TE_BEGIN(on);
    return TE_OK;
}
TE_API te_result switch_query_dcdn_res_avaliable(uint32_t on) {
    TE_BEGIN(on);
    return TE_OK;
}
TE_API te_result add_dcdn_task(const uint8_t* first_id, uint32_t first_length,
                               const uint8_t* second_id, uint32_t second_length, uint64_t file_size,
                               uint32_t flag, const char* const* first_list, uint32_t first_count,
                               const char* const* second_list, uint32_t second_count) {
    TE_BEGIN(first_id, first_length, second_id, second_length, file_size, flag, first_list,
             first_count, second_list, second_count);
    // Both ids must be present, while the lengths, the flag and the two lists are not examined.
    // Null lists are therefore accepted.
    return first_id && second_id ? TE_OK : TE_ERROR_GENERIC;
}
TE_API te_result delete_dcdn_task(const uint8_t* id, uint32_t id_length) {
    TE_BEGIN(id, id_length);
    return id ? TE_OK : TE_ERROR_GENERIC;
}
TE_API te_result submit_get_member_res_info_opt(te_task_id task, uint32_t file_index,
                                                uint32_t resource_type, te_handle* handle) {
    TE_BEGIN(task, file_index, resource_type, handle);
    return call.Submit(handle, task, true, {file_index, resource_type});
}
TE_API te_result query_get_member_res_info_result(te_handle handle, uint32_t* count,
                                                  te_member_resource_record* records) {
    TE_BEGIN_QUERY(handle, count, records);
    // Entries set as bytes take precedence over the task's members. This branch comes before
    // Answer because QueryEntries is given the handle and deals with it itself.
    if (call.Bytes())
        return te::QueryEntries(call, handle, records, count, sizeof(te_member_resource_record));
    te::Operation* op = nullptr;
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    if (!count) return TE_ERROR_GENERIC;
    // A deleted engine task has no member resources.
    const Task* t = call.engine().FindTask(op->task);
    // Being static, the empty list outlives the call, and because both sides of the conditional
    // below are const vectors of the same type, the chosen list is passed on without a copy.
    static const std::vector<te::MemberResource> kNone;
    // Parameter 0 is the file index and parameter 1 the resource type, in the order
    // submit_get_member_res_info_opt stored them: a submit for file 3 and type 2 gives {3, 2}.
    // Changing the order there without changing it here would select the wrong members.
    return te::WriteMemberRecords(t ? t->members : kNone, uint32_t(op->params.at(0)),
                                  uint32_t(op->params.at(1)), count, records);
}
TE_API te_result switch_p2p_search_some_kind_of_res(te_task_id task, uint32_t file_index,
                                                    uint32_t kind, uint32_t on) {
    TE_BEGIN(task, file_index, kind, on);
    return call.TaskResult(task);
}
TE_API te_result submit_switch_p2sp_sub_task_opt(te_task_id task, uint32_t b, uint32_t a,
                                                 te_handle* handle) {
    TE_BEGIN(task, b, a, handle);
    return call.Submit(handle, task, true, {b, a});
}
TE_API te_result query_switch_p2sp_sub_task_result(te_handle handle, uint32_t* state) {
    TE_BEGIN_QUERY(handle, state);
    return te::QueryNumbers(call, handle, {0}, state);
}
TE_API te_result set_task_verification_info(te_task_id task, uint32_t file_index,
                                            const te_task_verification_record* record) {
    TE_BEGIN(task, file_index, record);
    // Must come first, since the size computed below reads the record's own offset and length
    // fields. It also means that a bad record is reported ahead of an unknown task.
    if (!te::IsValidVerificationRecord(record)) return TE_ERROR_GENERIC;
    const te_result r = call.TaskResult(task);
    // The copy takes the data block too, so a test reads back what the engine was given.
    const size_t size =
        record->data_length ? record->data_offset + size_t{record->data_length} : sizeof(*record);
    // With data at offset 64 and a length of 100 the copy is 164 bytes, counted from the start of
    // the record, so record and data must lie in one block. With no data it is just the structure.
    // The cast to bytes matters because the last argument counts elements of the pointer's type.
    if (r == TE_OK) call.KeepRecord(reinterpret_cast<const uint8_t*>(record), task, size);
    return r;
}
TE_API te_result submit_is_part_hash_valid_opt(te_task_id task, te_handle* handle) {
    TE_BEGIN(task, handle);
    return call.Submit(handle, task, true);
}
TE_API te_result query_is_part_hash_valid_result(te_handle handle, uint32_t* valid) {
    TE_BEGIN_QUERY(handle, valid);
    return te::QueryNumbers(call, handle, {1}, valid);
}
// Its output is a signed 32-bit value, unlike the unsigned outputs of the other number queries.
TE_API te_result query_opt_result_long(te_handle handle, int32_t* value) {
    TE_BEGIN_QUERY(handle, value);
    return te::QueryNumbers(call, handle, {0}, value);
}
TE_API te_result enable_multi_res_speedup_on_invalid_origin(uint32_t enable) {
    TE_BEGIN(enable);
    return TE_OK;
}
TE_API te_result set_process_protect_switch(uint32_t count,
                                            const te_process_protect_switch* switches) {
    TE_BEGIN(count, switches);
    // A null list is allowed only together with a count of 0. One switch or more needs a real
    // array, because count elements are kept from it.
    if (!switches && count != 0) return TE_ERROR_GENERIC;
    // Here the last argument is a number of switches, not of bytes, as the pointer keeps its own
    // type. The setting belongs to no task and so is filed under TE_NO_ENGINE_TASK.
    call.KeepRecord(switches, TE_NO_ENGINE_TASK, count);
    return TE_OK;
}
TE_API te_result submit_get_protect_process_flow_info_opt(te_handle* handle) {
    TE_BEGIN(handle);
    return call.Submit(handle, TE_NO_ENGINE_TASK, false);
}
TE_API te_result query_get_protect_process_flow_info_result(te_handle handle, uint32_t* count,
                                                            te_protect_flow_record* records) {
    TE_BEGIN_QUERY(handle, count, records);
    // The record size passed must be that of the type behind the records pointer, since
    // QueryEntries is told the layout only through this number.
    return te::QueryEntries(call, handle, records, count, sizeof(te_protect_flow_record));
}
TE_API te_result submit_get_protect_record_list_opt(te_handle* handle) {
    TE_BEGIN(handle);
    return call.Submit(handle, TE_NO_ENGINE_TASK, false);
}
TE_API te_result query_get_protect_record_list_result(te_handle handle, uint32_t* count,
                                                      te_protect_record* records) {
    TE_BEGIN_QUERY(handle, count, records);
    return te::QueryEntries(call, handle, records, count, sizeof(te_protect_record));
}
TE_API te_result submit_get_limit_speed_firewall_info_opt(te_handle* handle) {
    TE_BEGIN(handle);
    return call.Submit(handle, TE_NO_ENGINE_TASK, false);
}
TE_API te_result query_get_limit_speed_firewall_info_result(te_handle handle, uint32_t* a,
                                                            uint32_t* b, uint32_t* c) {
    TE_BEGIN_QUERY(handle, a, b, c);
    return te::QueryNumbers(call, handle, {0, 0, 0}, a, b, c);
}
TE_API te_result set_play_position(te_task_id task, uint32_t file_index, uint32_t position_low,
                                   uint32_t position_high) {
    TE_BEGIN(task, file_index, position_low, position_high);
    // The two halves of the position are not stored on the task; the result says only how the task
    // itself stands.
    return call.TaskResult(task);
}
TE_API te_result submit_get_local_peer_property_opt(te_handle* handle) {
    TE_BEGIN(handle);
    return call.Submit(handle, TE_NO_ENGINE_TASK, false);
}
#ifndef TE_OMIT_LAST_FUNCTION
TE_API te_result query_get_local_peer_property_result(te_handle handle,
                                                      te_local_peer_property* property) {
    TE_BEGIN_QUERY(handle, property);
    te::Operation* op = nullptr;
    if (te_result r = call.Answer(handle, &op); r != TE_OK) return r;
    if (!property) return TE_ERROR_GENERIC;
    *property = te_local_peer_property{};
    // On a little-endian machine this number lies in memory as the bytes 7F 00 00 01. It is set
    // after the structure has been cleared, so it would be lost if the two steps were exchanged.
    property->ipv4 = 0x0100007F;  // 127.0.0.1 in network byte order
    // Bytes set for the answer are laid over the defaults from the start of the structure, so this
    // has to come last. Four bytes replace only the first four and leave the rest as set above; a
    // longer block is cut at the size of the structure so that it cannot run past the caller's
    // memory.
    if (const std::vector<uint8_t>* bytes = call.Bytes()) {
        std::memcpy(property, bytes->data(), std::min(bytes->size(), sizeof *property));
    }
    return TE_OK;
}
#endif
