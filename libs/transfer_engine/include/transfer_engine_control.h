/* Test control of the transfer engine, exported beside the 250 functions. The
 * engine is deterministic: nothing changes on its own unless a test turns on
 * progress, scripts an answer or raises a crash here. Any thread.
 *
 * Engine life: after a reset the engine is not initialised; every function
 * answers TE_ERROR_NOT_INITIALIZED until init_u, and again after uninit. While
 * the engine is down (from a crash to its recovery) they answer
 * TE_ERROR_ENGINE_DOWN. Pure parsers (parse_*, is_support_schema,
 * url_info_to_str_u, detect_codepage), releases of what the caller holds,
 * register_callback_func, init_u and uninit work in every state.
 *
 * Scripted answers are keyed by the engine function's name:
 * - te_ctl_push_result: the next call of that function answers the given code
 *   instead of doing its work (queued, one code per call). For a query function
 *   the code replaces the answer once the request is no longer pending.
 * - te_ctl_set_pending_polls: requests submitted by that submit function answer
 *   TE_RESULT_PENDING this many times before their answer (the default is
 *   te_ctl_set_default_pending_polls, 1 at start).
 * - te_ctl_set_answer_values / _bytes / _text: what the query function writes to
 *   its out parameters (numbers in parameter order; buffers and records; texts by
 *   position), kept until reset.
 */
#ifndef TRANSFER_ENGINE_CONTROL_H
#define TRANSFER_ENGINE_CONTROL_H

#include "transfer_engine.h"

/* Kinds of engine-owned objects counted by te_ctl_live_count. */
#define TE_CTL_LIVE_HANDLES 0
#define TE_CTL_LIVE_GLOBAL_INFO 1
#define TE_CTL_LIVE_EMULE_INFO 2
#define TE_CTL_LIVE_P2SP_INFO 3
#define TE_CTL_LIVE_BT_INFO 4
#define TE_CTL_LIVE_SEED_FILE_INFO 5
#define TE_CTL_LIVE_FILE_LIST 6
#define TE_CTL_LIVE_BLOCK_LIST 7
#define TE_CTL_LIVE_KIND_COUNT 8

/* Forgets every task, request, record count, script, setting and log entry and
 * leaves the engine not initialised. Waits for a crash thread still running, but
 * at most TE_CTL_RESET_WAIT_MS: a crash call-back that waits for the calling
 * thread would never end. Answers 1 when reset, 0 (nothing reset) while a crash
 * call-back still runs. Task ids and handles are never reused, not even across a
 * reset. */
#define TE_CTL_RESET_WAIT_MS 2000
TE_API int te_ctl_reset(void);

TE_API void te_ctl_set_default_pending_polls(uint32_t polls);
TE_API void te_ctl_set_pending_polls(const char* submit_function, uint32_t polls);
TE_API void te_ctl_push_result(const char* function, te_result result);
TE_API void te_ctl_set_answer_values(const char* query_function, const uint64_t* values,
                                     uint32_t count);
TE_API void te_ctl_set_answer_bytes(const char* query_function, const void* bytes, uint32_t size);
TE_API void te_ctl_set_answer_text(const char* query_function, uint32_t position,
                                   const te_char* text, uint32_t length);

/* Per-handle scripting. The handle of the last submit of that function
 * (TE_NO_HANDLE when none is held); the answer of one handle once it is no longer
 * pending; and no more pending polls for it. 0 when the engine holds no such
 * handle. */
TE_API te_handle te_ctl_last_handle(const char* submit_function);
TE_API int te_ctl_set_handle_answer(te_handle handle, te_result result);
TE_API int te_ctl_finish_handle(te_handle handle);

/* Tasks. */
TE_API uint32_t te_ctl_task_count(void);
TE_API te_task_id te_ctl_last_task_id(void);
TE_API int te_ctl_task_exists(te_task_id task);
TE_API int32_t te_ctl_task_state(te_task_id task);
TE_API void te_ctl_set_task_state(te_task_id task, int32_t state);
TE_API void te_ctl_set_task_progress(te_task_id task, uint64_t file_size, uint64_t received,
                                     uint64_t sent);
/* State 12 with this failure code. */
TE_API void te_ctl_set_task_failure(te_task_id task, uint32_t failure_code);
TE_API void te_ctl_set_task_ids(te_task_id task, const uint8_t* cid, const uint8_t* gcid);
TE_API void te_ctl_set_task_name(te_task_id task, const te_char* name, uint32_t length);
TE_API void te_ctl_set_task_blocks(te_task_id task, const te_channel_entry* blocks, uint32_t count);
TE_API void te_ctl_set_task_byte_counts(te_task_id task, const te_byte_count_entry* entries,
                                        uint32_t count);
TE_API void te_ctl_set_task_vip_entries(te_task_id task, const te_vip_resource_entry* entries,
                                        uint32_t count);
TE_API void te_ctl_set_task_stats(te_task_id task, const uint32_t stats[7]);
TE_API void te_ctl_set_task_channel_flags(te_task_id task, uint32_t first, uint32_t second);
/* Valid bytes received, apart from received (they follow it until set). */
TE_API void te_ctl_set_task_valid_received(te_task_id task, uint64_t valid_received);
/* Each task-information query of this running task adds this many bytes (0 =
 * the engine-wide step of te_ctl_enable_progress). */
TE_API void te_ctl_set_task_progress_step(te_task_id task, uint64_t bytes_per_query);

/* The counters the family refreshes read. Until set, a task uses 1 resource in
 * use of 1 while it runs (0 of 1 otherwise) and 0 everywhere else. */
typedef struct te_ctl_task_counters {
    uint32_t peers_total;          /* BT peers_total, eD2k total_peers */
    uint32_t connected_peers;      /* BT, eD2k */
    uint32_t connected_seeds;      /* BT, eD2k */
    uint32_t transferring_peers;   /* eD2k */
    uint32_t resources_in_use;     /* BT resources_in_use, P2SP using_resources */
    uint32_t resources_total;      /* BT resources_total, P2SP total_resources */
    uint32_t server_resources;     /* P2SP */
    uint32_t additional_resources; /* P2SP */
    uint32_t head_first_status;    /* eD2k, P2SP, BT file records */
    uint32_t download_speed;       /* eD2k p2sp_download_speed */
} te_ctl_task_counters;
/* Null goes back to the counters that follow the task state. */
TE_API void te_ctl_set_task_counters(te_task_id task, const te_ctl_task_counters* counters);
/* The engine loses the task on its own, without delete_task. */
TE_API int te_ctl_drop_task(te_task_id task);

/* The validity mask of the task's records (all bits at start). */
TE_API void te_ctl_set_task_mask(te_task_id task, uint64_t mask);
/* Adds or replaces the file with this primitive index in a BitTorrent task; the
 * content id the engine kept for it goes (no file is written). */
TE_API void te_ctl_set_bt_file(te_task_id task, uint32_t primitive_index, uint32_t state,
                               uint64_t file_size, uint64_t received);
/* Each task-information query of a running task then adds this many bytes (0 = off)
 * until the file is complete, which moves it to state 11. */
TE_API void te_ctl_enable_progress(uint64_t bytes_per_query);
/* The global status query_global_info_set answers: this record with the engine
 * tick, its length 72 and a mask of 0 taken as 0x7. Bytes scripted for
 * query_global_info_set (te_ctl_set_answer_bytes, even none) replace it as they
 * stand, length, tick and mask included, zero-padded to 72 bytes. */
TE_API void te_ctl_set_global_info(const te_global_info* info);
/* Pins the engine tick the records carry; until then (and after a reset) they
 * carry the engine's own copy of the platform tick, which no fake tick of the
 * kernel's reaches, so a fake-clock test pins one. */
TE_API void te_ctl_set_engine_tick(uint32_t tick);
/* The file size each P2SP and eD2k task created from now on starts with (0, at
 * start and after a reset: unknown until te_ctl_set_task_progress sets one). */
TE_API void te_ctl_set_default_file_size(uint64_t file_size);
/* While on (full non-zero), the disk is full: a task that reaches its end
 * cannot write its finished file and fails (state 12) with
 * TE_FAILURE_DISK_FULL, its temporary files left as they are. Off at start and
 * after a reset. */
TE_API void te_ctl_set_disk_full(uint32_t full);

/* Crash: the engine goes down and a thread of the engine calls the registered
 * call-back with code 0; when it answered a restart, the engine comes up again
 * and calls it with code 1. Answers 0 (nothing happens) when no call-back is
 * registered, the engine is already down or a crash call-back still runs.
 * te_ctl_crash(value) is te_ctl_crash_ex(value, 0). */
/* Flags: SYNC runs the call-backs on the calling thread, inside the call;
 * NO_RECOVERY stays down whatever the answer, until te_ctl_recover; WIPE leaves a
 * fresh engine (tasks, handles, settings and counters gone). */
#define TE_CTL_CRASH_SYNC 0x1u
#define TE_CTL_CRASH_NO_RECOVERY 0x2u
#define TE_CTL_CRASH_WIPE 0x4u
TE_API int te_ctl_crash(uint32_t value);
TE_API int te_ctl_crash_ex(uint32_t value, uint32_t flags);
/* Brings a down engine up and calls the call-back with code 1, on an engine thread
 * or (TE_CTL_CRASH_SYNC) on the calling thread. 0 when the engine is not down or
 * a call-back still runs. */
TE_API int te_ctl_recover(uint32_t flags);
TE_API int te_ctl_engine_down(void);
/* 1 once the call-backs of the last crash (or recovery) have returned. */
TE_API int te_ctl_crash_done(void);
/* The restart byte of the last crash, -1 before one finished. */
TE_API int32_t te_ctl_last_restart_answer(void);

/* Call log: one entry "name(arguments)" per call of the 250 functions, the most
 * recent TE_CTL_LOG_CAPACITY of them (an entry is cut at 2048 bytes), oldest
 * first; call counts and last calls are kept per function. */
#define TE_CTL_LOG_CAPACITY 4096
TE_API uint32_t te_ctl_call_count(const char* function);
TE_API uint32_t te_ctl_log_size(void);
/* Copies entry index (terminated, cut to capacity) and answers its full length. */
TE_API uint32_t te_ctl_log_entry(uint32_t index, char* buffer, uint32_t capacity);
/* The arguments of the last call of function, as in the log; 0 when never called. */
TE_API uint32_t te_ctl_last_call(const char* function, char* buffer, uint32_t capacity);
TE_API void te_ctl_clear_log(void);
/* The bytes of the last record argument of function (proxy, configuration, VIP
 * server, verification, tracker records...): copies up to capacity bytes and
 * answers the full size, 0 when none is kept. A record given for a task is
 * forgotten when the task is deleted or dropped. */
TE_API uint32_t te_ctl_last_record(const char* function, void* buffer, uint32_t capacity);
/* The record a task keeps for {function, key}: set_proxy_info_u per protocol kind
 * (a null proxy forgets it), set_addition_info with key 0. Copies up to capacity
 * bytes and answers the full size, 0 when none is kept; forgotten with the task. */
TE_API uint32_t te_ctl_task_record(const char* function, te_task_id task, uint32_t key,
                                   void* buffer, uint32_t capacity);
/* Why parse_seed_file_u refused the last torrent ("" after one it read). */
TE_API uint32_t te_ctl_last_parse_refusal(char* buffer, uint32_t capacity);

/* Live counts of what the engine has handed out and not yet had back. */
TE_API uint32_t te_ctl_live_count(uint32_t kind);
TE_API uint32_t te_ctl_live_total(void);
/* Releases of handles or records the engine does not hold (double releases). */
TE_API uint32_t te_ctl_bad_release_count(void);

/* Text queries that misreport: the text query_function writes at position then
 * reports `length` characters, whatever it wrote and whatever the capacity, and
 * still answers 0 (an engine that overstates its text). url_info_to_str_u
 * misreports the same way at position 0. Kept until reset. */
TE_API void te_ctl_set_reported_text_length(const char* query_function, uint32_t position,
                                            uint32_t length);

/* While on, query_function (one that fills entries from te_ctl_set_answer_bytes)
 * writes only the entries its room holds but reports the count of all of them and
 * answers 0, as an engine that overstates its count would. */
TE_API void te_ctl_set_overstated_count(const char* query_function, uint32_t on);

/* Every te_ctl_* function: X(name) for each. */
#define TE_CTL_FOR_EACH_FUNCTION(X)     \
    X(te_ctl_reset)                     \
    X(te_ctl_set_default_pending_polls) \
    X(te_ctl_set_pending_polls)         \
    X(te_ctl_push_result)               \
    X(te_ctl_set_answer_values)         \
    X(te_ctl_set_answer_bytes)          \
    X(te_ctl_set_answer_text)           \
    X(te_ctl_last_handle)               \
    X(te_ctl_set_handle_answer)         \
    X(te_ctl_finish_handle)             \
    X(te_ctl_task_count)                \
    X(te_ctl_last_task_id)              \
    X(te_ctl_task_exists)               \
    X(te_ctl_task_state)                \
    X(te_ctl_set_task_state)            \
    X(te_ctl_set_task_progress)         \
    X(te_ctl_set_task_failure)          \
    X(te_ctl_set_task_ids)              \
    X(te_ctl_set_task_name)             \
    X(te_ctl_set_task_blocks)           \
    X(te_ctl_set_task_byte_counts)      \
    X(te_ctl_set_task_vip_entries)      \
    X(te_ctl_set_task_stats)            \
    X(te_ctl_set_task_channel_flags)    \
    X(te_ctl_set_task_valid_received)   \
    X(te_ctl_set_task_progress_step)    \
    X(te_ctl_set_task_counters)         \
    X(te_ctl_drop_task)                 \
    X(te_ctl_set_task_mask)             \
    X(te_ctl_set_bt_file)               \
    X(te_ctl_enable_progress)           \
    X(te_ctl_set_global_info)           \
    X(te_ctl_set_engine_tick)           \
    X(te_ctl_set_default_file_size)     \
    X(te_ctl_set_disk_full)             \
    X(te_ctl_crash)                     \
    X(te_ctl_crash_ex)                  \
    X(te_ctl_recover)                   \
    X(te_ctl_engine_down)               \
    X(te_ctl_crash_done)                \
    X(te_ctl_last_restart_answer)       \
    X(te_ctl_call_count)                \
    X(te_ctl_log_size)                  \
    X(te_ctl_log_entry)                 \
    X(te_ctl_last_call)                 \
    X(te_ctl_clear_log)                 \
    X(te_ctl_last_record)               \
    X(te_ctl_last_parse_refusal)        \
    X(te_ctl_live_count)                \
    X(te_ctl_live_total)                \
    X(te_ctl_bad_release_count)         \
    X(te_ctl_set_reported_text_length)  \
    X(te_ctl_task_record)               \
    X(te_ctl_set_overstated_count)

#endif /* TRANSFER_ENGINE_CONTROL_H */
