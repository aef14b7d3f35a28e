/* The transfer engine's C interface: the 250 functions of the function table and
 * every record that crosses it. The kernel and the engine both include this file.
 *
 * Conventions:
 * - Every function answers a 32-bit result: 0 success, TE_RESULT_PENDING while an
 *   asynchronous request has not finished, TE_NO_ENGINE_OPERATION for a request
 *   handle the engine does not hold, anything else a failure.
 * - Wide strings are UTF-16 (te_char) and always travel with their length in
 *   characters; narrow strings are in the system code page with their length in
 *   bytes. An optional string may be null with length 0.
 * - Records are little-endian and packed. A 32-bit field that the record tables
 *   call a pointer holds a byte offset from the start of the record into the same
 *   allocation (0 = none): the producer allocates a record with its arrays in one
 *   block. Records read from the engine begin with their length in bytes.
 * - Asynchronous requests: submit_*_opt answers 0 and a handle; query_*_result
 *   answers TE_RESULT_PENDING for a while, then its result, repeated until
 *   release_opt_result(handle), which every handle needs exactly once.
 * - Engine-owned result sets are given back once with their release function.
 */
#ifndef TRANSFER_ENGINE_H
#define TRANSFER_ENGINE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
/* C linkage leaves a symbol named exactly like its function, so the text of a name from
   TE_FOR_EACH_FUNCTION can be used to look the function up at run time. With C++ linkage the
   symbol would also encode the parameter types. The price is that no two functions here may share
   a name with different parameters. */
#define TE_EXTERN_C extern "C"
/* The C++ and the C keyword take the same two arguments, so one macro serves both languages. A
   failed check stops the build and costs nothing at run time. */
#define TE_STATIC_ASSERT(cond, text) static_assert(cond, text)
/* In C++ char16_t is a type of its own, and u"" literals have it, so they pass to the wide-string
   parameters without a cast. wchar_t would not do: it is four bytes wide on Linux, and the records
   count two bytes a character. */
typedef char16_t te_char;
#else
#define TE_EXTERN_C
#define TE_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
/* C has no built-in char16_t keyword, so the two-byte integer stands in. Both spellings have the
   same size and bits, which is why the offset checks below hold whichever language includes the
   header. */
typedef uint16_t te_char;
#endif

#if defined(TE_BUILDING_ENGINE)
/* An engine built with hidden visibility as its default still exports the functions marked this
   way. Without the attribute such a build would link, but a look-up of the names from outside
   would find nothing. */
#define TE_API TE_EXTERN_C __attribute__((visibility("default")))
#else
/* A user of the interface gets the plain declaration, as it defines none of these functions and
   has nothing to export. */
#define TE_API TE_EXTERN_C
#endif

/* The sign alone does not sort the answers: TE_RESULT_PENDING is positive and the TE_ERROR codes
   are negative. A test for "not 0" takes a pending request for a failure, and a test for "below 0"
   takes it for success, so compare with TE_RESULT_PENDING before judging the rest. */
typedef int32_t te_result;
/* Signed, because the marker for "no task" is a negative number. Keep an id in this type: in an
   unsigned 64-bit variable the marker would widen to another value and stop matching
   TE_NO_ENGINE_TASK. */
typedef int32_t te_task_id;
/* A handle is a number that the engine looks up, not an address, so it has 32 bits on 64-bit
   systems too and must not be dereferenced or freed. */
typedef uint32_t te_handle;

#define TE_OK 0
/* The top bit is clear, so the cast keeps a positive value. A polling loop goes on while the
   answer equals this and ends on anything else, including failures. */
#define TE_RESULT_PENDING ((te_result)0x77C0C352)
/* The literal is above the largest signed 32-bit value, so the cast yields a negative number with
   the same bits. Comparing a te_result with the bare literal would rely on conversion to unsigned;
   comparing with this macro keeps both sides signed. */
#define TE_NO_ENGINE_OPERATION ((te_result)0x8831AADC)
/* The same 32 bits as TE_NO_ENGINE_OPERATION, here in the handle's unsigned type. As the marker is
   not 0, a handle variable that was merely zeroed does not count as empty: set it to this value
   before the first submit and again after the release. */
#define TE_NO_HANDLE ((te_handle)0x8831AADC)
/* Equal in number to TE_ERROR_NO_TASK but used in another place: this one is stored in a task id,
   the other is the answer of a call. An id of 0 is not the marker, so zeroed storage does not mean
   "no task". */
#define TE_NO_ENGINE_TASK ((te_task_id)-12)
/* Answers the kernel distinguishes. */
#define TE_ERROR_GENERIC (-1)
#define TE_ERROR_REFUSED (-2)
#define TE_ERROR_NOT_RUNNING (-3)
#define TE_ERROR_BUFFER_TOO_SMALL (-4)
/* An answer of a call. It shares the number -12 with the marker TE_NO_ENGINE_TASK, so logs that
   print only the number need to say whether it was an id or a result. */
#define TE_ERROR_NO_TASK (-12)
#define TE_ERROR_IGNORE (-26)
/* Calls before init_u or after uninit, and while the engine process is down. */
#define TE_ERROR_NOT_INITIALIZED (-27)
#define TE_ERROR_ENGINE_DOWN (-28)
#define TE_ERROR_RETRY (-1006)
/* A file or folder a task would write is taken: a link, a folder or another kind
 * of file has its name, or a file the task did not make. Nothing is written
 * through or over it. The answer of the call that would write it, and the
 * failure code of a task that fails on it (state 12). */
#define TE_ERROR_PATH_TAKEN (-29)
/* A taken path has two forms: -29 as the answer of a call and 29 in a task's failure_code. That
   field is unsigned, so comparing it with TE_ERROR_PATH_TAKEN would turn -29 into 4294967267 and
   not match 29. Use the TE_FAILURE names for the field and the TE_ERROR names for results. */
#define TE_FAILURE_PATH_TAKEN 29u
/* The failure code of a task whose file found no room on the disk (state 12). */
#define TE_FAILURE_DISK_FULL 30u
/* Failure codes of a P2SP task the network transport fetched (state 12). */
/* TE_LOOPBACK_ONLY is set and the URL (or a redirect) names a host other than
 * 127.0.0.1, ::1 or localhost: refused before any name is resolved. */
#define TE_FAILURE_LOOPBACK_ONLY 31u
/* No connection (an unknown name, refused, reset before any byte), a time-out,
 * or a server that kept breaking off. */
#define TE_FAILURE_CONNECTION 32u
/* The server answered with an error status (4xx, 5xx) or a redirect to nowhere. */
#define TE_FAILURE_SERVER_ANSWER 33u
/* Redirects past the engine's bound: a loop, or as good as one. */
#define TE_FAILURE_REDIRECT_LOOP 34u
/* The task's data file vanished or could not be written. */
#define TE_FAILURE_DATA_FILE 35u
/* The server's file changed between two connections of one download: another
 * length, ETag or Last-Modified. */
#define TE_FAILURE_FILE_CHANGED 36u
/* The task's proxy (or the hub proxy) could not carry the connection: not
 * reached, a refused tunnel, a proxy type the transport lacks (FTP proxies). */
#define TE_FAILURE_PROXY 40u
/* The proxy refused the user and password it was given. */
#define TE_FAILURE_PROXY_AUTH 41u

/* Proxy record types (te_proxy_record.type). A SOCKS server is SOCKS5 unless
 * its server text names a version ("socks4://host", "socks4a://host"). */
#define TE_PROXY_TYPE_NONE 0u
#define TE_PROXY_TYPE_SOCKS 1u
#define TE_PROXY_TYPE_HTTP 2u
#define TE_PROXY_TYPE_FTP 3u
/* Protocol kinds of set_proxy_info_u the P2SP transport reads: a connection
 * goes through its task's proxy for the URL's protocol, else through the hub
 * proxy (init_u, set_hub_proxy_u), else direct. Kinds 3 to 9 are kept only. */
#define TE_PROXY_KIND_HTTP 0u
#define TE_PROXY_KIND_HTTPS 1u
/* Kinds and types number the protocols differently: kind 2 is an FTP URL, type 2 is an HTTP proxy.
   The kind is an argument of set_proxy_info_u and tells which URLs are meant; the type is in the
   record and tells how to talk to the proxy. FTP URLs through an HTTP proxy are thus kind 2 with
   type 2. */
#define TE_PROXY_KIND_FTP 2u
/* One more than the last kind the transport reads, so it can size an array indexed by kind 0 to 2.
   set_proxy_info_u also takes the kinds 3 to 9, so a kind must be compared with this bound before
   it is used as such an index. */
#define TE_PROXY_KIND_COUNT 3u

/* Engine task states reported in the task records. */
#define TE_TASK_STATE_CONNECTING 0
#define TE_TASK_STATE_DOWNLOADING 1
#define TE_TASK_STATE_TRANSFERRING 2
/* The numbers jump from 2 to 10: a task that is still working is below 10, one that has come to
   rest is 10, 11 or 12. Because of the gap the state cannot index a table of six entries. */
#define TE_TASK_STATE_STOPPED 10
#define TE_TASK_STATE_COMPLETE 11
/* The state to check before reading failure_code, since the failure codes above are defined for a
   task in this state. */
#define TE_TASK_STATE_FAILED 12

/* Validity mask bits of the task records. */
#define TE_MASK_STATE 0x1u
/* The bits combine: a mask of 0x9 says that the state and the byte counters are valid and the file
   fields are not. Test with &, not with ==. The BitTorrent file record and the global record give
   the low bits other meanings, so these names fit the task records only. */
#define TE_MASK_FILE 0x2u
#define TE_MASK_RESOURCES 0x4u
#define TE_MASK_BYTES 0x8u
#define TE_MASK_CHANNEL_ENTRIES 0x10u
#define TE_MASK_CHANNEL_FLAGS 0x20u
/* These constants are 32 bits wide while the mask has 64. Testing with & is fine, but clearing a
   bit with & ~TE_MASK_BT_ECHO would widen 0xFFFFFFBF with zeros and wipe the upper half of the
   mask as well; cast the constant to uint64_t before inverting it. */
#define TE_MASK_BT_ECHO 0x40u

/* Puts the type's name into the message, so a failed build tells which record changed. A size that
   moves means that a kernel and an engine built from different copies of this header would no
   longer read the same bytes. */
#define TE_ASSERT_SIZE(type, size) TE_STATIC_ASSERT(sizeof(type) == (size), #type " size")
/* The size check alone misses two fields that change places. If begin and end of te_channel_entry
   were swapped, the record would still be 16 bytes, but end would be at 0 and this check, which
   expects 8, would stop the build. A field added to a record should get its own check. */
#define TE_ASSERT_OFFSET(type, field, offset) \
    TE_STATIC_ASSERT(offsetof(type, field) == (offset), #type "." #field " offset")

#pragma pack(push, 1)

/* The header every record read from the engine begins with. */
typedef struct te_record_header {
    /* Being the total, it is the bound for the offsets inside the record: an array of n entries of
       s bytes at offset o fits when o + n * s is at most length. Work that out in 64 bits, as the
       product of two 32-bit numbers can wrap and seem to fit. */
    uint32_t length; /* bytes of the record with its arrays */
    /* Code that handles the header without knowing the record's type must not compare ticks or
       order records by them, because in te_bt_file_info the same four bytes identify a file. */
    uint32_t tick;   /* engine tick of the answer; BT file record: primitive index */
    /* Look here before using a group of fields: the record has its full size even when a group is
       not valid, so the bytes are readable but carry no answer. */
    uint64_t mask;   /* validity mask */
} te_record_header;
TE_ASSERT_SIZE(te_record_header, 16);
TE_ASSERT_OFFSET(te_record_header, tick, 4);
TE_ASSERT_OFFSET(te_record_header, mask, 8);

/* Options of the synchronous info queries: {12, all ones, all ones}. */
typedef struct te_query_options {
    /* Holds the record's own size, 12: three 32-bit words. The mask is split into two words so
       that no 64-bit field is needed at offset 4. */
    uint32_t size;
    uint32_t mask_low;
    uint32_t mask_high;
} te_query_options;
TE_ASSERT_SIZE(te_query_options, 12);
TE_ASSERT_OFFSET(te_query_options, mask_low, 4);
TE_ASSERT_OFFSET(te_query_options, mask_high, 8);

/* A downloaded block (the "channel entry" of the task records). */
typedef struct te_channel_entry {
    uint64_t begin;
    uint64_t end;
} te_channel_entry;
/* The stride of the block arrays: entry i is at channel_entry_offset + 16 * i. With three entries
   at offset 212 the array ends at 260, which must not be past the record's length. */
TE_ASSERT_SIZE(te_channel_entry, 16);
TE_ASSERT_OFFSET(te_channel_entry, end, 8);

/* Bytes of one resource type. */
typedef struct te_byte_count_entry {
    uint32_t resource_type;
    uint64_t bytes;
} te_byte_count_entry;
/* This size depends on the packing. With natural alignment bytes would move to offset 8 and the
   entry would grow to 16, so an array written with one layout and read with the other would go
   wrong from the first entry on. Moving the type out of the packed region breaks this check. */
TE_ASSERT_SIZE(te_byte_count_entry, 12);
/* Offset 4 is no multiple of 8. Reading the field through the structure is fine because the
   compiler knows that it is packed; a plain uint64_t pointer to it would claim an alignment that
   it does not have. Copy the value to a local variable instead. */
TE_ASSERT_OFFSET(te_byte_count_entry, bytes, 4);

/* An accelerating (VIP) resource. */
typedef struct te_vip_resource_entry {
    char ip[20]; /* system code page, not terminated when full */
    /* The bytes in use, at most 20. Text that fills the array has no end mark, so strlen or a
       construction from the bare pointer could run on into this field; build the string from ip
       and this length. */
    uint32_t ip_length;
    uint16_t port;
} te_vip_resource_entry;
/* 20 + 4 + 2 bytes, with no padding to round it up. In an array the second entry begins at 26 and
   its ip_length is at 46, so step by sizeof and take no uint32_t pointer to the field. */
TE_ASSERT_SIZE(te_vip_resource_entry, 26);
TE_ASSERT_OFFSET(te_vip_resource_entry, ip_length, 20);
TE_ASSERT_OFFSET(te_vip_resource_entry, port, 24);

/* {count, offset of count te_vip_resource_entry} inside a task or file record. */
typedef struct te_vip_resource_entries {
    uint32_t count;
    /* Test it, or count, before adding it to an address. 0 stands for "no array", and adding 0
       would give the start of the record, whose header would then be read as entries. */
    uint32_t entries_offset;
} te_vip_resource_entries;
TE_ASSERT_SIZE(te_vip_resource_entries, 8);
TE_ASSERT_OFFSET(te_vip_resource_entries, entries_offset, 4);

/* BitTorrent task information set (at least 152 bytes). The per-file records are
 * reached through file_record_offset: an array of file_record_count u32 offsets,
 * each to one te_bt_file_info. */
typedef struct te_bt_task_info {
    te_record_header header;
    int32_t state;
    uint32_t failure_code;
    uint32_t capability; /* bit value 2: play dispatch supported */
    uint32_t file_created;
    /* From here on the layout differs from the other two task records: offset 32 holds this signed
       size, where the eD2k and P2SP records hold file_size. The four fields before it, state to
       file_created, are at the same offsets in all three. */
    int64_t max_temp_file_size;
    uint32_t p2sp_file_count;  /* files fed by P2SP sources */
    /* Leads to plain numbers, not to records: p2sp_file_count values of four bytes. To find the
       matching file record, compare each number with header.tick of the file records rather than
       using it as a position in their list. */
    uint32_t p2sp_file_offset; /* their primitive indices, u32 each */
    uint32_t file_record_count;
    /* Reaching file record i takes two steps: read the 32-bit value at file_record_offset + 4 * i,
       then use that value as the offset of the record. With two files and the table at 152, the
       offsets are at 152 and 156 and the first record can begin at 160. The extra step lets the
       records differ in length, as each may bring arrays. */
    uint32_t file_record_offset;
    uint32_t resources_in_use;
    uint32_t resources_total;
    uint32_t connected_seeds;
    uint32_t connected_peers;
    uint32_t peers_total;
    uint32_t res_stat1;
    uint32_t res_stat2;
    uint32_t res_stat3;
    /* The numbers run 1, 2, 3, 6, 5, 4, 7 in memory, here and in the eD2k and P2SP records, and
       the offset checks pin that order. get_task_res_stat_data takes its pointers in plain order 1
       to 7, so copy by name: a block copy of seven words would exchange 4 and 6. */
    uint32_t res_stat6;
    uint32_t res_stat5;
    uint32_t res_stat4;
    uint32_t res_stat7;
    uint32_t healthy_grade;
    uint64_t received;
    uint64_t sent;
    uint32_t channel_entry_count;
    /* The array it leads to holds te_channel_entry items in the same allocation, so a pointer into
       it dies when the information set is released. Copy the blocks that are needed longer. */
    uint32_t channel_entry_offset;
    uint32_t channel_flag_first;
    uint32_t channel_flag_second;
    /* Named after its offset, like the next field. The two keep echo at 148; dropping them would
       shorten the record and move it. */
    uint32_t reserved140;
    uint32_t reserved144;
    uint32_t echo;
} te_bt_task_info;
/* The fixed part only. The record's length may be larger, because the index list, the file records
   and the blocks follow in the same allocation, so test for at least this size and not for
   equality. */
TE_ASSERT_SIZE(te_bt_task_info, 152);
TE_ASSERT_OFFSET(te_bt_task_info, state, 16);
TE_ASSERT_OFFSET(te_bt_task_info, failure_code, 20);
TE_ASSERT_OFFSET(te_bt_task_info, capability, 24);
TE_ASSERT_OFFSET(te_bt_task_info, file_created, 28);
TE_ASSERT_OFFSET(te_bt_task_info, max_temp_file_size, 32);
TE_ASSERT_OFFSET(te_bt_task_info, p2sp_file_count, 40);
TE_ASSERT_OFFSET(te_bt_task_info, p2sp_file_offset, 44);
TE_ASSERT_OFFSET(te_bt_task_info, file_record_count, 48);
TE_ASSERT_OFFSET(te_bt_task_info, file_record_offset, 52);
TE_ASSERT_OFFSET(te_bt_task_info, resources_in_use, 56);
TE_ASSERT_OFFSET(te_bt_task_info, resources_total, 60);
TE_ASSERT_OFFSET(te_bt_task_info, connected_seeds, 64);
TE_ASSERT_OFFSET(te_bt_task_info, connected_peers, 68);
TE_ASSERT_OFFSET(te_bt_task_info, peers_total, 72);
TE_ASSERT_OFFSET(te_bt_task_info, res_stat1, 76);
TE_ASSERT_OFFSET(te_bt_task_info, res_stat2, 80);
TE_ASSERT_OFFSET(te_bt_task_info, res_stat3, 84);
TE_ASSERT_OFFSET(te_bt_task_info, res_stat6, 88);
TE_ASSERT_OFFSET(te_bt_task_info, res_stat5, 92);
TE_ASSERT_OFFSET(te_bt_task_info, res_stat4, 96);
TE_ASSERT_OFFSET(te_bt_task_info, res_stat7, 100);
TE_ASSERT_OFFSET(te_bt_task_info, healthy_grade, 104);
/* 108 is no multiple of 8, so without packing the compiler would insert four bytes here and move
   the rest of the record. Both 64-bit counters, this and sent, need to be read through the
   structure or with a copy. */
TE_ASSERT_OFFSET(te_bt_task_info, received, 108);
TE_ASSERT_OFFSET(te_bt_task_info, sent, 116);
TE_ASSERT_OFFSET(te_bt_task_info, channel_entry_count, 124);
TE_ASSERT_OFFSET(te_bt_task_info, channel_entry_offset, 128);
TE_ASSERT_OFFSET(te_bt_task_info, channel_flag_first, 132);
TE_ASSERT_OFFSET(te_bt_task_info, channel_flag_second, 136);
TE_ASSERT_OFFSET(te_bt_task_info, echo, 148);

/* BitTorrent file information (at least 112 bytes); header.tick holds the file's
 * primitive index. Mask: 0x1 received valid, 0x2 file fields, 0x4 resources. */
typedef struct te_bt_file_info {
    te_record_header header;
    /* A scale of its own from 0 to 2. The resting states 10 to 12 of a task do not occur in it, so
       do not test a file with TE_TASK_STATE_COMPLETE or its neighbours. */
    uint32_t state; /* 0, 1, 2 */
    uint32_t head_first_status;
    uint64_t received;
    uint32_t remote_task_state;
    uint32_t byte_count_count;
    /* Leads to byte_count_count items of 12 bytes. Two items at offset 112 end at 136. */
    uint32_t byte_count_offset;
    uint32_t passthrough;
    te_vip_resource_entries vip;
    uint64_t file_size;
    /* Says whether the 20 bytes after it mean anything. They take their place in the record either
       way, which keeps the later offsets fixed, so a reader that skips this test would take filler
       for an identifier. gcid_present works the same way. */
    uint32_t cid_present;
    uint8_t cid[20];
    uint32_t gcid_present;
    uint8_t gcid[20];
} te_bt_file_info;
/* The end of the fixed part: gcid begins at 92 and has 20 bytes. A file record may be longer
   because of its arrays, so go from one to the next through the offset table and not by adding
   this size. */
TE_ASSERT_SIZE(te_bt_file_info, 112);
TE_ASSERT_OFFSET(te_bt_file_info, state, 16);
TE_ASSERT_OFFSET(te_bt_file_info, head_first_status, 20);
TE_ASSERT_OFFSET(te_bt_file_info, received, 24);
TE_ASSERT_OFFSET(te_bt_file_info, remote_task_state, 32);
TE_ASSERT_OFFSET(te_bt_file_info, byte_count_count, 36);
TE_ASSERT_OFFSET(te_bt_file_info, byte_count_offset, 40);
TE_ASSERT_OFFSET(te_bt_file_info, passthrough, 44);
TE_ASSERT_OFFSET(te_bt_file_info, vip, 48);
TE_ASSERT_OFFSET(te_bt_file_info, file_size, 56);
TE_ASSERT_OFFSET(te_bt_file_info, cid_present, 64);
TE_ASSERT_OFFSET(te_bt_file_info, cid, 68);
TE_ASSERT_OFFSET(te_bt_file_info, gcid_present, 88);
TE_ASSERT_OFFSET(te_bt_file_info, gcid, 92);

/* eD2k task information set (at least 212 bytes). */
typedef struct te_emule_task_info {
    te_record_header header;
    int32_t state;
    uint32_t failure_code;
    uint32_t capability;
    uint32_t file_created;
    /* The same offset and meaning as in te_p2sp_task_info; the two records agree up to
       head_first_status at 96. From offset 100 they part: here the peer counts follow, there the
       origin's fields. */
    uint64_t file_size;
    uint32_t cid_present;
    uint8_t cid[20];
    uint32_t gcid_present;
    uint8_t gcid[20];
    /* Counts two-byte characters while name_offset counts bytes. A name of 10 characters at offset
       212 fills 20 bytes and ends at 232. Checking it against the record's length without doubling
       the count would accept a name that runs past the end. */
    uint32_t name_length; /* characters */
    uint32_t name_offset; /* UTF-16 full path of the data file */
    uint32_t head_first_status;
    uint32_t total_peers;
    uint32_t connected_peers;
    uint32_t connected_seeds;
    uint32_t transferring_peers;
    uint32_t res_stat1;
    uint32_t res_stat2;
    uint32_t res_stat3;
    uint32_t res_stat6;
    uint32_t res_stat5;
    uint32_t res_stat4;
    uint32_t res_stat7;
    uint32_t remote_task_state;
    uint32_t byte_count_count;
    uint32_t byte_count_offset;
    uint32_t passthrough;
    te_vip_resource_entries vip;
    uint64_t received;
    uint64_t valid_received;
    uint64_t sent;
    /* Only this one of the three task records has this field. It takes four bytes before the
       channel fields, which nevertheless begin at 196 both here and in the P2SP record. */
    uint32_t p2sp_download_speed;
    uint32_t channel_entry_count;
    uint32_t channel_entry_offset;
    uint32_t channel_flag_first;
    uint32_t channel_flag_second;
} te_emule_task_info;
/* The P2SP record is 212 bytes too, so a size test cannot tell the two apart. Which one it is
   follows from the query that was made, and a pointer cast to the wrong type would read plausible
   but wrong numbers from offset 100 on. */
TE_ASSERT_SIZE(te_emule_task_info, 212);
TE_ASSERT_OFFSET(te_emule_task_info, state, 16);
TE_ASSERT_OFFSET(te_emule_task_info, failure_code, 20);
TE_ASSERT_OFFSET(te_emule_task_info, capability, 24);
TE_ASSERT_OFFSET(te_emule_task_info, file_created, 28);
TE_ASSERT_OFFSET(te_emule_task_info, file_size, 32);
TE_ASSERT_OFFSET(te_emule_task_info, cid_present, 40);
TE_ASSERT_OFFSET(te_emule_task_info, cid, 44);
TE_ASSERT_OFFSET(te_emule_task_info, gcid_present, 64);
TE_ASSERT_OFFSET(te_emule_task_info, gcid, 68);
TE_ASSERT_OFFSET(te_emule_task_info, name_length, 88);
TE_ASSERT_OFFSET(te_emule_task_info, name_offset, 92);
TE_ASSERT_OFFSET(te_emule_task_info, head_first_status, 96);
TE_ASSERT_OFFSET(te_emule_task_info, total_peers, 100);
TE_ASSERT_OFFSET(te_emule_task_info, connected_peers, 104);
TE_ASSERT_OFFSET(te_emule_task_info, connected_seeds, 108);
TE_ASSERT_OFFSET(te_emule_task_info, transferring_peers, 112);
TE_ASSERT_OFFSET(te_emule_task_info, res_stat1, 116);
TE_ASSERT_OFFSET(te_emule_task_info, res_stat2, 120);
TE_ASSERT_OFFSET(te_emule_task_info, res_stat3, 124);
TE_ASSERT_OFFSET(te_emule_task_info, res_stat6, 128);
TE_ASSERT_OFFSET(te_emule_task_info, res_stat5, 132);
TE_ASSERT_OFFSET(te_emule_task_info, res_stat4, 136);
TE_ASSERT_OFFSET(te_emule_task_info, res_stat7, 140);
TE_ASSERT_OFFSET(te_emule_task_info, remote_task_state, 144);
TE_ASSERT_OFFSET(te_emule_task_info, byte_count_count, 148);
TE_ASSERT_OFFSET(te_emule_task_info, byte_count_offset, 152);
TE_ASSERT_OFFSET(te_emule_task_info, passthrough, 156);
TE_ASSERT_OFFSET(te_emule_task_info, vip, 160);
/* Four bytes before the offset of the same field in the P2SP record, which has it at 172. Code
   that serves both kinds has to go through the proper type and not through one shared offset. */
TE_ASSERT_OFFSET(te_emule_task_info, received, 168);
TE_ASSERT_OFFSET(te_emule_task_info, valid_received, 176);
TE_ASSERT_OFFSET(te_emule_task_info, sent, 184);
TE_ASSERT_OFFSET(te_emule_task_info, p2sp_download_speed, 192);
TE_ASSERT_OFFSET(te_emule_task_info, channel_entry_count, 196);
TE_ASSERT_OFFSET(te_emule_task_info, channel_entry_offset, 200);
TE_ASSERT_OFFSET(te_emule_task_info, channel_flag_first, 204);
TE_ASSERT_OFFSET(te_emule_task_info, channel_flag_second, 208);

/* P2SP task information set (at least 212 bytes). */
typedef struct te_p2sp_task_info {
    te_record_header header;
    int32_t state;
    uint32_t failure_code;
    uint32_t capability;
    uint32_t file_created;
    uint64_t file_size;
    uint32_t cid_present;
    uint8_t cid[20];
    uint32_t gcid_present;
    uint8_t gcid[20];
    uint32_t name_length;
    uint32_t name_offset;
    uint32_t head_first_status;
    /* The first field that differs from the eD2k record: at offset 100 that one holds total_peers.
       Helper code shared by both may read up to head_first_status and must branch before this
       point. */
    uint32_t origin_used;
    uint32_t origin_supports_ranges;
    uint32_t using_resources;
    uint32_t additional_resources;
    uint32_t total_resources;
    uint32_t server_resources;
    uint32_t res_stat1;
    uint32_t res_stat2;
    uint32_t res_stat3;
    uint32_t res_stat6;
    uint32_t res_stat5;
    uint32_t res_stat4;
    uint32_t res_stat7;
    uint32_t byte_count_count;
    uint32_t byte_count_offset;
    uint32_t passthrough;
    /* Embedded by value, so the count and the offset are part of this record and only the entries
       themselves lie behind it. Copying the structure alone copies the offset but not what it
       leads to. */
    te_vip_resource_entries vip;
    uint64_t received;
    uint64_t valid_received;
    uint64_t sent;
    uint32_t channel_entry_count;
    uint32_t channel_entry_offset;
    uint32_t channel_flag_first;
    uint32_t channel_flag_second;
} te_p2sp_task_info;
TE_ASSERT_SIZE(te_p2sp_task_info, 212);
TE_ASSERT_OFFSET(te_p2sp_task_info, state, 16);
TE_ASSERT_OFFSET(te_p2sp_task_info, failure_code, 20);
TE_ASSERT_OFFSET(te_p2sp_task_info, capability, 24);
TE_ASSERT_OFFSET(te_p2sp_task_info, file_created, 28);
TE_ASSERT_OFFSET(te_p2sp_task_info, file_size, 32);
TE_ASSERT_OFFSET(te_p2sp_task_info, cid_present, 40);
TE_ASSERT_OFFSET(te_p2sp_task_info, cid, 44);
TE_ASSERT_OFFSET(te_p2sp_task_info, gcid_present, 64);
TE_ASSERT_OFFSET(te_p2sp_task_info, gcid, 68);
TE_ASSERT_OFFSET(te_p2sp_task_info, name_length, 88);
TE_ASSERT_OFFSET(te_p2sp_task_info, name_offset, 92);
TE_ASSERT_OFFSET(te_p2sp_task_info, head_first_status, 96);
TE_ASSERT_OFFSET(te_p2sp_task_info, origin_used, 100);
TE_ASSERT_OFFSET(te_p2sp_task_info, origin_supports_ranges, 104);
TE_ASSERT_OFFSET(te_p2sp_task_info, using_resources, 108);
TE_ASSERT_OFFSET(te_p2sp_task_info, additional_resources, 112);
TE_ASSERT_OFFSET(te_p2sp_task_info, total_resources, 116);
TE_ASSERT_OFFSET(te_p2sp_task_info, server_resources, 120);
TE_ASSERT_OFFSET(te_p2sp_task_info, res_stat1, 124);
TE_ASSERT_OFFSET(te_p2sp_task_info, res_stat2, 128);
TE_ASSERT_OFFSET(te_p2sp_task_info, res_stat3, 132);
TE_ASSERT_OFFSET(te_p2sp_task_info, res_stat6, 136);
TE_ASSERT_OFFSET(te_p2sp_task_info, res_stat5, 140);
TE_ASSERT_OFFSET(te_p2sp_task_info, res_stat4, 144);
TE_ASSERT_OFFSET(te_p2sp_task_info, res_stat7, 148);
TE_ASSERT_OFFSET(te_p2sp_task_info, byte_count_count, 152);
TE_ASSERT_OFFSET(te_p2sp_task_info, byte_count_offset, 156);
TE_ASSERT_OFFSET(te_p2sp_task_info, passthrough, 160);
TE_ASSERT_OFFSET(te_p2sp_task_info, vip, 164);
/* Not a multiple of 8. Packing is what lets the three 64-bit counters follow the eight-byte vip
   pair directly; natural alignment would put this one at 176. */
TE_ASSERT_OFFSET(te_p2sp_task_info, received, 172);
TE_ASSERT_OFFSET(te_p2sp_task_info, valid_received, 180);
TE_ASSERT_OFFSET(te_p2sp_task_info, sent, 188);
TE_ASSERT_OFFSET(te_p2sp_task_info, channel_entry_count, 196);
TE_ASSERT_OFFSET(te_p2sp_task_info, channel_entry_offset, 200);
TE_ASSERT_OFFSET(te_p2sp_task_info, channel_flag_first, 204);
TE_ASSERT_OFFSET(te_p2sp_task_info, channel_flag_second, 208);

/* Global status (at least 72 bytes). Mask: 1 network states, 2 byte counters,
 * 4 speed-limit status. */
typedef struct te_global_info {
    te_record_header header;
    uint32_t dht_status;
    uint32_t upnp_status;
    uint32_t nat;
    uint32_t network_quality;
    uint64_t download_bytes;
    /* Named after its offset. It keeps third_bytes at 48 and upload_bytes at 56, so it has to stay
       even though it has no name of its own. */
    uint64_t reserved40;
    uint64_t third_bytes;
    uint64_t upload_bytes;
    uint32_t speed_limit_status;
    uint32_t speed_limit_value;
} te_global_info;
/* The fields happen to fall on their natural boundaries, so packing changes nothing in this
   record. A new 32-bit field in the middle would end that, so such a change needs new offset
   checks for what follows. */
TE_ASSERT_SIZE(te_global_info, 72);
TE_ASSERT_OFFSET(te_global_info, dht_status, 16);
TE_ASSERT_OFFSET(te_global_info, upnp_status, 20);
TE_ASSERT_OFFSET(te_global_info, nat, 24);
TE_ASSERT_OFFSET(te_global_info, network_quality, 28);
TE_ASSERT_OFFSET(te_global_info, download_bytes, 32);
TE_ASSERT_OFFSET(te_global_info, reserved40, 40);
TE_ASSERT_OFFSET(te_global_info, third_bytes, 48);
TE_ASSERT_OFFSET(te_global_info, upload_bytes, 56);
TE_ASSERT_OFFSET(te_global_info, speed_limit_status, 64);
TE_ASSERT_OFFSET(te_global_info, speed_limit_value, 68);

/* BitTorrent information request (36 bytes), read during the submit call.
 * file_query_offset leads to file_query_count u32 offsets, each of one
 * te_bt_file_query, all inside the same block as the request. */
typedef struct te_bt_task_info_request {
    /* Counts this record alone, unlike the length of the records read from the engine, which
       includes their arrays. For two files the block can hold the request in 0 to 35, the offset
       table at 36 and 40 and the queries at 44 and 60. The block is then 76 bytes and this field
       is still 36. */
    uint32_t length; /* 36 */
    uint32_t all_ones_low;
    uint32_t all_ones_high;
    uint32_t file_query_count;
    /* Found in two steps like the file records of the answer: the table first, then the query that
       the table entry points to. The values are distances within the block, so the block can be
       copied or moved without touching them. */
    uint32_t file_query_offset;
    uint32_t one; /* 1 */
    /* A 64-bit number, the type that allocate_session_id hands out. */
    uint64_t session_id;
    uint32_t echo;
} te_bt_task_info_request;
TE_ASSERT_SIZE(te_bt_task_info_request, 36);
TE_ASSERT_OFFSET(te_bt_task_info_request, all_ones_low, 4);
TE_ASSERT_OFFSET(te_bt_task_info_request, all_ones_high, 8);
TE_ASSERT_OFFSET(te_bt_task_info_request, file_query_count, 12);
TE_ASSERT_OFFSET(te_bt_task_info_request, file_query_offset, 16);
TE_ASSERT_OFFSET(te_bt_task_info_request, one, 20);
TE_ASSERT_OFFSET(te_bt_task_info_request, session_id, 24);
TE_ASSERT_OFFSET(te_bt_task_info_request, echo, 32);

/* Names one file of the torrent that the caller wants to hear about. The answer's file records
   carry the same kind of index in header.tick, so match question and answer by index and do not
   rely on their order. */
typedef struct te_bt_file_query {
    /* The fixed size of this entry, four 32-bit words. It has to be filled in for each query,
       besides the length of the request that leads to them. */
    uint32_t length; /* 16 */
    uint32_t primitive_index;
    uint32_t reserved1; /* all ones */
    uint32_t reserved2; /* all ones */
} te_bt_file_query;
TE_ASSERT_SIZE(te_bt_file_query, 16);
TE_ASSERT_OFFSET(te_bt_file_query, primitive_index, 4);
TE_ASSERT_OFFSET(te_bt_file_query, reserved1, 8);
TE_ASSERT_OFFSET(te_bt_file_query, reserved2, 12);

/* Working record of query_p2sp_task_info_ex_u (2120 bytes, filled by the engine). */
typedef struct te_p2sp_task_info_ex {
    /* There is no header in front: this record has no length, tick or mask, and state is at offset
       0. Do not pass it to code that expects a te_record_header; the tick comes back through a
       separate parameter of the query. */
    int32_t state;
    uint32_t origin_used;
    uint32_t origin_supports_ranges;
    uint32_t using_resources;
    uint32_t additional_resources;
    uint32_t total_resources;
    uint32_t server_resources;
    uint64_t file_size;
    uint64_t received;
    uint64_t valid_received;
    uint32_t file_created;
    uint32_t name_length; /* at most 1024 */
    /* The name is stored inside the record, not behind an offset, so the caller's one structure
       holds the whole answer and nothing has to be released. Build the string from name_length,
       since a full array has no end mark. */
    te_char name[1024];   /* not terminated when full */
    uint32_t copied;
    uint64_t sent;
} te_p2sp_task_info_ex;
/* Most of it is the name: 60 bytes before it, 2048 for 1024 characters, then 4 and 8. At over two
   kilobytes it is better not copied around needlessly. */
TE_ASSERT_SIZE(te_p2sp_task_info_ex, 2120);
TE_ASSERT_OFFSET(te_p2sp_task_info_ex, origin_used, 4);
TE_ASSERT_OFFSET(te_p2sp_task_info_ex, origin_supports_ranges, 8);
TE_ASSERT_OFFSET(te_p2sp_task_info_ex, using_resources, 12);
TE_ASSERT_OFFSET(te_p2sp_task_info_ex, additional_resources, 16);
TE_ASSERT_OFFSET(te_p2sp_task_info_ex, total_resources, 20);
TE_ASSERT_OFFSET(te_p2sp_task_info_ex, server_resources, 24);
TE_ASSERT_OFFSET(te_p2sp_task_info_ex, file_size, 28);
TE_ASSERT_OFFSET(te_p2sp_task_info_ex, received, 36);
TE_ASSERT_OFFSET(te_p2sp_task_info_ex, valid_received, 44);
TE_ASSERT_OFFSET(te_p2sp_task_info_ex, file_created, 52);
TE_ASSERT_OFFSET(te_p2sp_task_info_ex, name_length, 56);
TE_ASSERT_OFFSET(te_p2sp_task_info_ex, name, 60);
TE_ASSERT_OFFSET(te_p2sp_task_info_ex, copied, 2108);
TE_ASSERT_OFFSET(te_p2sp_task_info_ex, sent, 2112);

/* Proxy record (1556 bytes), zeroed by the caller; also the configuration record
 * of init_u and the hub-proxy record. Type 0 = no proxy. */
typedef struct te_proxy_record {
    uint32_t type;
    /* Characters in use in the array that follows, up to 256. The three texts of the record have a
       length each, and the array of 256 characters takes 512 bytes, which is why port is at 8 +
       512 = 520. */
    uint32_t server_length;
    te_char server[256];
    uint32_t port;
    uint32_t user_length;
    te_char user[256];
    uint32_t password_length;
    te_char password[256];
} te_proxy_record;
/* Two words, the server text, two words, the user, one word and the password: 8 + 512 + 8 + 512 +
   4 + 512. A record set to zeros has type 0 and empty texts, so it is a valid way to say "no
   proxy". */
TE_ASSERT_SIZE(te_proxy_record, 1556);
TE_ASSERT_OFFSET(te_proxy_record, server_length, 4);
TE_ASSERT_OFFSET(te_proxy_record, server, 8);
TE_ASSERT_OFFSET(te_proxy_record, port, 520);
TE_ASSERT_OFFSET(te_proxy_record, user_length, 524);
TE_ASSERT_OFFSET(te_proxy_record, user, 528);
TE_ASSERT_OFFSET(te_proxy_record, password_length, 1040);
TE_ASSERT_OFFSET(te_proxy_record, password, 1044);

/* URL record (4124 bytes). parse_url_u fills it; host_length 0 means not parsed. */
typedef struct te_url_record {
    uint32_t schema_length;
    te_char schema[256];
    uint32_t user_length;
    te_char user[256];
    uint32_t password_length;
    te_char password[256];
    /* Doubles as the sign of success: test it after parse_url_u before using the other fields. A
       record that was set to zeros and never parsed fails the same test. */
    uint32_t host_length;
    te_char host[256];
    uint32_t port;
    uint32_t path_length;
    te_char path[1024];
    uint32_t code_page;
} te_url_record;
/* Five texts, each with its length in front, and two numbers. Only the path has room for 1024
   characters; the other four stop at 256. Code that fills the record itself must check against the
   right one of the two bounds. */
TE_ASSERT_SIZE(te_url_record, 4124);
TE_ASSERT_OFFSET(te_url_record, schema, 4);
TE_ASSERT_OFFSET(te_url_record, user_length, 516);
TE_ASSERT_OFFSET(te_url_record, user, 520);
TE_ASSERT_OFFSET(te_url_record, password_length, 1032);
TE_ASSERT_OFFSET(te_url_record, password, 1036);
TE_ASSERT_OFFSET(te_url_record, host_length, 1548);
TE_ASSERT_OFFSET(te_url_record, host, 1552);
TE_ASSERT_OFFSET(te_url_record, port, 2064);
TE_ASSERT_OFFSET(te_url_record, path_length, 2068);
TE_ASSERT_OFFSET(te_url_record, path, 2072);
TE_ASSERT_OFFSET(te_url_record, code_page, 4120);

/* eD2k link record (2088 bytes), zeroed by the caller. */
typedef struct te_ed2k_url_record {
    uint64_t file_size;
    /* The exception among the texts of the fixed records: no length stands beside it, so the end
       mark is the only way to find its end. That is why one of the 1024 places is given up, and
       why a longer name has to be cut at 1023. */
    te_char file_name[1024]; /* terminated, at most 1023 characters */
    /* Sixteen bytes, unlike the 20-byte cid and gcid of the task records; an eD2k link identifies
       its file by a 128-bit hash. Code that copies identifiers must not assume one common length. */
    uint8_t file_hash[16];
    uint8_t reserved[16];
} te_ed2k_url_record;
TE_ASSERT_SIZE(te_ed2k_url_record, 2088);
TE_ASSERT_OFFSET(te_ed2k_url_record, file_name, 8);
TE_ASSERT_OFFSET(te_ed2k_url_record, file_hash, 2056);
TE_ASSERT_OFFSET(te_ed2k_url_record, reserved, 2072);

/* A torrent file entry (4112 bytes). */
typedef struct te_file_record {
    uint64_t size;
    uint32_t path_length;
    /* The folders without the file's own name: for a/b/c.txt this is "a/b" with length 3, and name
       is "c.txt" with length 5. To get the full path, put a '/' between the two, but only when
       path_length is not 0. */
    te_char path[1024]; /* folders inside the torrent, joined by '/' */
    uint32_t name_length;
    te_char name[1024];
} te_file_record;
/* This size also sets TE_MAX_TORRENT_FILES: 1 GiB divided by 4112 gives 261123 whole records.
   Widening the record lowers the number of files a torrent may have, for the engine and its
   callers alike. */
TE_ASSERT_SIZE(te_file_record, 4112);
TE_ASSERT_OFFSET(te_file_record, path_length, 8);
TE_ASSERT_OFFSET(te_file_record, path, 12);
TE_ASSERT_OFFSET(te_file_record, name_length, 2060);
TE_ASSERT_OFFSET(te_file_record, name, 2064);

/* The most files a torrent may have, the same for the engine and its callers:
 * their records stay within 1 GiB, a bound on the memory one torrent can take.
 * A torrent of more files is refused. */
#define TE_MAX_TORRENT_FILES ((uint32_t)((UINT32_C(1) << 30) / sizeof(te_file_record)))

/* A tracker URL (2052 bytes). */
typedef struct te_tracker_record {
    uint32_t length;
    te_char url[1024];
} te_tracker_record;
/* A length and 1024 characters. The create calls for BitTorrent tasks take an array of exactly
   these records, so the tracker array of a parsed torrent can be passed on without conversion. */
TE_ASSERT_SIZE(te_tracker_record, 2052);
TE_ASSERT_OFFSET(te_tracker_record, url, 4);

/* Parsed torrent (2088 bytes, then its arrays in the same block). */
typedef struct te_seed_file_info {
    /* Raw bytes, not hexadecimal text: 20 bytes hold what would be 40 digits when printed. */
    uint8_t info_hash[20];
    uint32_t title_length;
    te_char title[1024];
    uint32_t file_count;
    /* The file limit keeps this a safe use of 32 bits: 261123 records of 4112 bytes make
       1073737776 bytes, well inside the range of an offset. With two files at 2088, a tracker
       array placed behind them would begin at 2088 + 8224 = 10312. */
    uint32_t file_offset; /* file_count te_file_record */
    uint32_t tracker_count;
    uint32_t tracker_offset; /* tracker_count te_tracker_record */
} te_seed_file_info;
TE_ASSERT_SIZE(te_seed_file_info, 2088);
TE_ASSERT_OFFSET(te_seed_file_info, title_length, 20);
TE_ASSERT_OFFSET(te_seed_file_info, title, 24);
TE_ASSERT_OFFSET(te_seed_file_info, file_count, 2072);
TE_ASSERT_OFFSET(te_seed_file_info, file_offset, 2076);
TE_ASSERT_OFFSET(te_seed_file_info, tracker_count, 2080);
TE_ASSERT_OFFSET(te_seed_file_info, tracker_offset, 2084);

/* A file list of get_bt_data_file_list_u, get_bt_cfg_file_list_u and
 * get_temp_file_list_u: the header, then count entries in the same block. */
typedef struct te_file_list {
    uint32_t count;
    /* Measured from the start of this header, so it is at least 8 when there are entries. Entry i
       is at entries_offset + 4104 * i. */
    uint32_t entries_offset;
} te_file_list;
TE_ASSERT_SIZE(te_file_list, 8);
TE_ASSERT_OFFSET(te_file_list, entries_offset, 4);

/* Like te_file_record it splits folder and name, but it has no file size in front. The two types
   are 8 bytes apart, so stepping through one array with the other's size would drift further with
   each entry. */
typedef struct te_file_list_entry {
    uint32_t folder_length;
    te_char folder[1024];
    uint32_t name_length;
    te_char name[1024];
} te_file_list_entry;
TE_ASSERT_SIZE(te_file_list_entry, 4104);
TE_ASSERT_OFFSET(te_file_list_entry, folder, 4);
TE_ASSERT_OFFSET(te_file_list_entry, name_length, 2052);
TE_ASSERT_OFFSET(te_file_list_entry, name, 2056);

/* Offline or VIP server resource (6690 bytes). */
typedef struct te_vip_server_record {
    /* Has to be set to the size of this structure before the record goes to
       submit_add_server_resource_extendable_u_opt. Writing sizeof keeps it in step with the checks
       below. */
    uint32_t size; /* 6690 */
    uint32_t mask;
    uint32_t url_length;
    te_char url[1024];
    uint32_t reference_url_length;
    te_char reference_url[1024];
    uint32_t cookie_length;
    te_char cookie[1024];
    uint32_t resource_type;
    uint32_t extension_value_a;
    uint32_t extension_text_length;
    te_char extension_text[256];
    uint8_t extension_value_b;
    uint8_t extension_value_c;
} te_vip_server_record;
/* The texts take 3 * 2048 + 512 bytes, and the two single bytes at the end leave a total that is
   no multiple of 4. Without packing two bytes of padding would follow and size would say 6692. */
TE_ASSERT_SIZE(te_vip_server_record, 6690);
TE_ASSERT_OFFSET(te_vip_server_record, mask, 4);
TE_ASSERT_OFFSET(te_vip_server_record, url_length, 8);
TE_ASSERT_OFFSET(te_vip_server_record, url, 12);
TE_ASSERT_OFFSET(te_vip_server_record, reference_url_length, 2060);
TE_ASSERT_OFFSET(te_vip_server_record, reference_url, 2064);
TE_ASSERT_OFFSET(te_vip_server_record, cookie_length, 4112);
TE_ASSERT_OFFSET(te_vip_server_record, cookie, 4116);
TE_ASSERT_OFFSET(te_vip_server_record, resource_type, 6164);
TE_ASSERT_OFFSET(te_vip_server_record, extension_value_a, 6168);
TE_ASSERT_OFFSET(te_vip_server_record, extension_text_length, 6172);
TE_ASSERT_OFFSET(te_vip_server_record, extension_text, 6176);
TE_ASSERT_OFFSET(te_vip_server_record, extension_value_b, 6688);
TE_ASSERT_OFFSET(te_vip_server_record, extension_value_c, 6689);

/* One member resource of an engine task (2084 bytes). */
typedef struct te_member_resource_record {
    uint32_t status;
    /* This record's texts are narrow: the count is in bytes and each array holds 1024 bytes, not
       the 2048 of a te_char array with as many places. Do not use the helpers for the wide texts
       on them. */
    uint32_t resource_id_length; /* bytes */
    char resource_id[1024];
    uint32_t redirect_id_length;
    char redirect_id[1024];
    uint64_t received;
    uint32_t connections;
    uint32_t tick;
    uint32_t error_code;
    uint32_t resource_type;
} te_member_resource_record;
/* The stride of the array that query_get_member_res_info_result fills. Ten records take 20840
   bytes, which is better allocated than put on a small thread's stack. */
TE_ASSERT_SIZE(te_member_resource_record, 2084);
TE_ASSERT_OFFSET(te_member_resource_record, resource_id_length, 4);
TE_ASSERT_OFFSET(te_member_resource_record, resource_id, 8);
TE_ASSERT_OFFSET(te_member_resource_record, redirect_id_length, 1032);
TE_ASSERT_OFFSET(te_member_resource_record, redirect_id, 1036);
TE_ASSERT_OFFSET(te_member_resource_record, received, 2060);
TE_ASSERT_OFFSET(te_member_resource_record, connections, 2068);
TE_ASSERT_OFFSET(te_member_resource_record, tick, 2072);
TE_ASSERT_OFFSET(te_member_resource_record, error_code, 2076);
TE_ASSERT_OFFSET(te_member_resource_record, resource_type, 2080);

/* Task verification record (406 bytes; the data block follows in the same block). */
typedef struct te_task_verification_record {
    uint8_t hash_a[20];
    uint32_t hash_a_length; /* 20 */
    uint8_t hash_b[20];
    uint32_t hash_b_length; /* 20 */
    uint32_t value1;
    /* Length and position of the data block that lies outside the fixed 406 bytes. A block of 100
       bytes directly behind the record has offset 406 and makes the allocation 506 bytes. Both
       values have to be set together. */
    uint32_t data_length;
    uint32_t data_offset;
    uint32_t value2;
    uint64_t value3;
    uint32_t value4;
    uint32_t value5;
    uint32_t value6;
    uint8_t byte1;
    uint8_t byte2;
    char text[260];
    /* Stands after its text, while the other records put the length before it. It counts bytes,
       since the text is of type char, and may not exceed 260. */
    uint32_t text_length;
    uint32_t value7;
    uint32_t id_c_length;   /* 16 */
    /* Leads to the id_c field of this same record, not to a separate block, so the value is a
       constant of the layout. The offset check for id_c pins it at 370; if a field is ever added
       before it, that check, this value and hash_d_offset all have to change. */
    uint32_t id_c_offset;   /* 370 */
    uint32_t hash_d_length; /* 20 */
    uint32_t hash_d_offset; /* 386 */
    uint8_t id_c[16];
    uint8_t hash_d[20];
} te_task_verification_record;
/* 370 bytes before the two identifiers at the end, then 16 and 20. The two single bytes at 84 and
   85 put the fields from text_length to hash_d_offset on offsets that are no multiple of 4, so
   they must be read as packed fields. */
TE_ASSERT_SIZE(te_task_verification_record, 406);
TE_ASSERT_OFFSET(te_task_verification_record, hash_a_length, 20);
TE_ASSERT_OFFSET(te_task_verification_record, hash_b, 24);
TE_ASSERT_OFFSET(te_task_verification_record, hash_b_length, 44);
TE_ASSERT_OFFSET(te_task_verification_record, value1, 48);
TE_ASSERT_OFFSET(te_task_verification_record, data_length, 52);
TE_ASSERT_OFFSET(te_task_verification_record, data_offset, 56);
TE_ASSERT_OFFSET(te_task_verification_record, value2, 60);
TE_ASSERT_OFFSET(te_task_verification_record, value3, 64);
TE_ASSERT_OFFSET(te_task_verification_record, value4, 72);
TE_ASSERT_OFFSET(te_task_verification_record, value5, 76);
TE_ASSERT_OFFSET(te_task_verification_record, value6, 80);
TE_ASSERT_OFFSET(te_task_verification_record, byte1, 84);
TE_ASSERT_OFFSET(te_task_verification_record, byte2, 85);
TE_ASSERT_OFFSET(te_task_verification_record, text, 86);
TE_ASSERT_OFFSET(te_task_verification_record, text_length, 346);
TE_ASSERT_OFFSET(te_task_verification_record, value7, 350);
TE_ASSERT_OFFSET(te_task_verification_record, id_c_length, 354);
TE_ASSERT_OFFSET(te_task_verification_record, id_c_offset, 358);
TE_ASSERT_OFFSET(te_task_verification_record, hash_d_length, 362);
TE_ASSERT_OFFSET(te_task_verification_record, hash_d_offset, 366);
TE_ASSERT_OFFSET(te_task_verification_record, id_c, 370);
TE_ASSERT_OFFSET(te_task_verification_record, hash_d, 386);

/* Protected-process flow entry (524 bytes). */
typedef struct te_protect_flow_record {
    /* No length stands beside it, so at most 259 characters fit and the end mark is needed. Search
       for it within the 260 places rather than without a bound. */
    te_char name[260]; /* terminated inside the field */
    uint32_t value;
} te_protect_flow_record;
TE_ASSERT_SIZE(te_protect_flow_record, 524);
TE_ASSERT_OFFSET(te_protect_flow_record, value, 520);

/* Protect record (28 bytes), stored unchanged by the kernel. */
typedef struct te_protect_record {
    /* Seven words without names, so that a holder can copy them as a block of 28 bytes without
       giving them a meaning. */
    uint32_t words[7];
} te_protect_record;
TE_ASSERT_SIZE(te_protect_record, 28);

/* Local peer property (30 bytes). */
typedef struct te_local_peer_property {
    uint8_t peer_id[16];
    uint32_t ipv4; /* network byte order */
    uint16_t port1;
    uint16_t port2;
    uint8_t flag1;
    uint8_t flag2;
    uint32_t value;
} te_local_peer_property;
/* 16 + 4 + 2 + 2 + 1 + 1 + 4 bytes. The last value is at 26 because nothing is inserted after the
   two flags; natural alignment would put it at 28 and make the record 32 bytes. */
TE_ASSERT_SIZE(te_local_peer_property, 30);
TE_ASSERT_OFFSET(te_local_peer_property, ipv4, 16);
TE_ASSERT_OFFSET(te_local_peer_property, port1, 20);
TE_ASSERT_OFFSET(te_local_peer_property, port2, 22);
TE_ASSERT_OFFSET(te_local_peer_property, flag1, 24);
TE_ASSERT_OFFSET(te_local_peer_property, flag2, 25);
TE_ASSERT_OFFSET(te_local_peer_property, value, 26);

/* {kind, count} pair of query_get_count_of_resource. */
typedef struct te_resource_count_entry {
    uint32_t key;
    uint32_t value;
} te_resource_count_entry;
TE_ASSERT_SIZE(te_resource_count_entry, 8);
TE_ASSERT_OFFSET(te_resource_count_entry, value, 4);

/* {kind, switch} pair of set_process_protect_switch. */
typedef struct te_process_protect_switch {
    /* The function takes an array of these pairs, so several kinds can be switched in one call,
       some on and others off. */
    uint32_t kind;
    uint32_t enable;
} te_process_protect_switch;
TE_ASSERT_SIZE(te_process_protect_switch, 8);
TE_ASSERT_OFFSET(te_process_protect_switch, enable, 4);

/* Socket-connect data of a task extra (628 bytes, carried, not read). */
typedef struct te_socket_connect_record {
    uint8_t bytes[628];
} te_socket_connect_record;
/* A plain array of bytes, so the structure has no alignment needs of its own and can be copied
   with memcpy. Data of any other size does not fit the type. */
TE_ASSERT_SIZE(te_socket_connect_record, 628);

#pragma pack(pop)

/* The caller's {count, list} of query_downloaded_blocks; the engine owns the list
 * until release_blocks_info. Not a wire record: it holds a native pointer. */
typedef struct te_block_list {
    /* Defined after the packing ends, so the compiler lays it out naturally: on a 64-bit system
       four bytes of padding follow and the pointer is at 8. The layout thus depends on the pointer
       size, and for that reason it has no size check. */
    uint32_t count;
    /* Read only for the caller, as the memory is the engine's. Release the list before using the
       same structure for another query: the new answer would overwrite this pointer, and with it
       the caller's way to give the old list back. */
    const te_channel_entry* entries;
} te_block_list;

/* State call-back, made on an engine thread: code 0 = the engine crashed (the call
 * blocks until the kernel decided; *restart = 1 asks for a restart), code 1 = the
 * engine runs again. Answers 0. */
typedef int32_t (*te_state_callback)(int32_t code, uint32_t value, uint8_t* restart);

/* ---- The function table, in its order. ---- */
#define TE_STR(name) const te_char *name, uint32_t name##_length
/* Makes two parameters out of one name: TE_ASTR(token) becomes const char *token, uint32_t
   token_bytes. The suffix shows the unit, as TE_STR ends its second parameter in _length and
   counts characters. A call therefore passes two arguments for each of these. Both macros are
   undefined after the declarations, so they do not reach the files that include this one. */
#define TE_ASTR(name) const char *name, uint32_t name##_bytes

/* The counterpart of uninit, and the call that has to come before the rest. The configuration is a
   proxy record: it sets the hub proxy from the start, and a zeroed one means that there is none.
   It can be replaced later with set_hub_proxy_u. */
TE_API te_result init_u(const te_proxy_record* config);
TE_API te_result start_process_thread(void);
TE_API te_result write_to_cid_store_u(const uint8_t* cid, uint32_t cid_length, const uint8_t* gcid,
                                      uint32_t gcid_length, uint64_t file_size, TE_STR(path),
                                      uint32_t flag);
TE_API te_result delete_from_cid_store_u(const uint8_t* cid, uint32_t cid_length,
                                         const uint8_t* gcid, uint32_t gcid_length, TE_STR(path),
                                         uint32_t selector);
TE_API te_result submit_get_upload_data_bytes_opt(uint8_t flag, te_handle* handle);
/* Shows the pattern of the query functions: the value comes through the pointer and the state of
   the request through the result. Use *bytes only after an answer of 0. Reading it does not end
   the request, so the handle is still to be released. */
TE_API te_result query_get_upload_data_bytes_result(te_handle handle, uint64_t* bytes);
TE_API te_result submit_get_download_data_bytes_opt(uint8_t flag, te_handle* handle);
TE_API te_result query_get_download_data_bytes_result(te_handle handle, uint64_t* bytes);
TE_API te_result clear_upload_data_bytes(void);
TE_API te_result uninit(void);
TE_API te_result start_task(te_task_id task);
TE_API te_result stop_task(te_task_id task);
/* Creates the task and writes its id; start_task is a separate call. The setters for proxy,
   cookie, header and connection count take that id, so they belong between the two calls if the
   first request is to use them. */
TE_API te_result create_new_task_u(TE_STR(url), uint32_t url_code_page, TE_STR(reference_url),
                                   uint32_t reference_code_page, TE_STR(description),
                                   TE_STR(save_folder), TE_STR(file_name), te_task_id* task);
/* The parameters are the same, in the same order, as those of create_new_task_u. The compiler
   therefore cannot notice when the wrong one of the two is called. */
TE_API te_result create_continued_task_u(TE_STR(url), uint32_t url_code_page, TE_STR(reference_url),
                                         uint32_t reference_code_page, TE_STR(description),
                                         TE_STR(save_folder), TE_STR(file_name), te_task_id* task);
TE_API te_result delete_task(te_task_id task);
/* The setting belongs to one task and one kind of URL. If only kind 0 is set and an http URL
   redirects to https, the second connection looks for kind 1, finds nothing for the task and goes
   through the hub proxy or direct. Set both kinds when both are to use the same proxy. */
TE_API te_result set_proxy_info_u(te_task_id task, uint32_t protocol_kind,
                                  const te_proxy_record* proxy);
TE_API te_result set_hub_proxy_u(const te_proxy_record* proxy);
TE_API te_result set_product_version(TE_ASTR(version));
TE_API te_result set_product_flag(uint32_t flag);
TE_API te_result set_partner_id(TE_ASTR(partner_id));
TE_API te_result set_cur_language_u(TE_STR(language));
/* Asynchronous, but without a handle: the query and the cancel call name no request, so a caller
   cannot tell two checks apart. Finish or cancel one before starting the next, and do not pass
   anything to release_opt_result for it. */
TE_API te_result asyn_verify_proxy_u(const te_proxy_record* proxy);
TE_API te_result query_verify_proxy_result(uint32_t* state);
TE_API te_result cancel_verify_proxy(void);
/* The engine-wide download limit, KiB/s; 0 sets none. */
TE_API te_result set_speed_limit(uint32_t kilobytes_per_second);
/* Mind the units of the limits: 100 KiB/s is 100 for set_speed_limit, but 102400 for
   set_upload_speed_limit and set_beyond_global_speed_limit, which count bytes. A value carried
   from one to the other unchanged is wrong by a factor of 1024. */
TE_API te_result cancel_speed_limit(void);
TE_API te_result parse_url_u(TE_STR(url), uint32_t code_page, te_url_record* record);
/* Two answers in one call: the result says whether the question could be answered, *supported says
   what the answer is. A result of 0 with *supported 0 is a successful "no". The calls that write
   *exists are read the same way. */
TE_API te_result is_support_schema(TE_ASTR(text), uint32_t* supported);
/* The reverse of parse_url_u: from the record back to text. capacity is a pointer, so the call can
   also report through it; set it again before each call instead of sharing one variable between
   several. */
TE_API te_result url_info_to_str_u(te_char* buffer, uint32_t* capacity,
                                   const te_url_record* record);
TE_API te_result parse_filename_u(te_char* buffer, uint32_t* capacity, TE_STR(url),
                                  uint32_t code_page);
TE_API te_result is_tempfile_exist_u(TE_STR(path), uint32_t* exists);
TE_API te_result delete_tempfile_u(TE_STR(path));
TE_API te_result set_res_use_strategy(te_task_id task, uint32_t strategy);
/* The most connections the task opens at once; 0 sets no limit of its own. */
TE_API te_result set_original_url_thread_num(te_task_id task, uint32_t count);
TE_API te_result set_original_resource_retry_strategy(te_task_id task, uint32_t interval,
                                                      uint32_t times);
TE_API te_result notify_hub_deleted_u(TE_STR(path));
TE_API te_result notify_hub_moved_u(TE_STR(old_path), TE_STR(new_path));
TE_API te_result set_task_type(te_task_id task, uint32_t type);
TE_API te_result set_syn_connection_limit(uint32_t limit);
/* The room for both texts is stated here, before there are buffers; the buffers themselves come
   with the query. The caller has to remember the two capacities and pass buffers of at least that
   size later. */
TE_API te_result submit_get_url_str_opt_u(TE_STR(path), uint32_t url_capacity,
                                          uint32_t reference_capacity, te_handle* handle);
TE_API te_result query_get_url_str_result_u(te_handle handle, te_char* url, uint32_t* url_length,
                                            uint32_t* url_code_page, te_char* reference_url,
                                            uint32_t* reference_length,
                                            uint32_t* reference_code_page);
TE_API te_result update_datafile_u(TE_STR(path), TE_STR(url), uint32_t url_code_page,
                                   TE_STR(reference_url), uint32_t reference_code_page);
/* Needs neither a folder nor a file name, so the task can exist before the user has chosen them.
   fix_pre_download_parameter_u supplies both later for the same id, together with the description. */
TE_API te_result create_predownload_task_u(TE_STR(url), uint32_t url_code_page,
                                           TE_STR(reference_url), uint32_t reference_code_page,
                                           te_task_id* task);
/* Tasks from create_predownload_task_u have this start call of their own. It takes the same type
   of id as start_task, so the compiler does not catch a mix-up. */
TE_API te_result start_predownload_task(te_task_id task);
TE_API te_result fix_pre_download_parameter_u(te_task_id task, TE_STR(description),
                                              TE_STR(save_folder), uint32_t origin_thread_count,
                                              TE_STR(file_name));
/* States how many bytes the caller has room for; the query then writes the bytes and their number.
   The identifier fields of the records have 20 bytes, which is the size to plan for. */
TE_API te_result submit_get_part_cid_opt(te_task_id task, uint32_t cid_length, te_handle* handle);
TE_API te_result query_get_part_cid_result(te_handle handle, uint8_t* cid, uint32_t* length);
TE_API te_result submit_get_task_gcid_opt(te_task_id task, uint32_t gcid_length, te_handle* handle);
TE_API te_result query_get_task_gcid_result(te_handle handle, uint8_t* gcid, uint32_t* length);
TE_API te_result submit_get_origin_readbytes_opt(te_task_id task, te_handle* handle);
TE_API te_result query_get_origin_readbytes_result(te_handle handle, uint64_t* bytes);
TE_API te_result register_client(void);
TE_API te_result set_res_query_cid(te_task_id task, const uint8_t* cid, uint32_t cid_length);
TE_API te_result set_stat_ref_url_u(te_task_id task, TE_STR(url), uint32_t code_page);
TE_API te_result submit_get_play_port_opt(te_handle* handle);
TE_API te_result query_get_play_port_result(te_handle handle, uint16_t* port);
TE_API te_result set_report_strategy(te_task_id task, uint32_t strategy);
/* The engine-wide upload limit, bytes per second; 0 and 0xFFFFFFFF set none. */
TE_API te_result set_upload_speed_limit(uint32_t limit);
TE_API te_result set_dispatch_strategy(te_task_id task, uint32_t strategy);
/* The Cookie header of the task's requests; a text with a CR, LF or other
 * control character is refused (-1) and the cookie kept. */
TE_API te_result set_cookie(te_task_id task, TE_ASTR(cookie));
TE_API te_result set_dht_switch(uint32_t value);
TE_API te_result set_upnp_switch(uint32_t value);
/* The most connections all tasks open at once; 0 sets no limit. */
TE_API te_result set_global_connection_limit(uint32_t limit);
TE_API te_result set_listen_port(uint16_t first, uint16_t second);
TE_API te_result set_special_url_mark(te_task_id task);
TE_API te_result set_zk_file_system_bufsize(uint32_t size);
TE_API te_result set_zk_file_system_flush_bufsize(uint32_t size);
TE_API te_result submit_get_play_id_opt(te_task_id task, te_handle* handle);
TE_API te_result query_get_play_id_result(te_handle handle, uint64_t* play_id);
TE_API te_result set_speed_limit_mode(uint32_t mode);
/* Answers non-zero for success. */
TE_API te_result set_file_name_u(te_task_id task, TE_STR(name));
/* Job thread. */
TE_API te_result parse_seed_file_u(TE_STR(path), te_seed_file_info** info);
/* The files and trackers lie in the same block as the record, so this one call ends the life of
   all of them. Copy what is still needed, or pass the tracker array on to a create call, before
   releasing. */
TE_API te_result release_seed_file_info_u(te_seed_file_info* info);
/* Arrays are passed as count and then pointer, the opposite of strings, which are pointer and then
   length. The trackers are full te_tracker_record items of 2052 bytes each, not pointers to texts. */
TE_API te_result create_new_bt_task_u(TE_STR(seed_path), TE_STR(data_folder),
                                      uint32_t selected_count, const uint32_t* selected,
                                      uint32_t tracker_count, const te_tracker_record* trackers,
                                      te_task_id* task);
TE_API te_result create_continued_bt_task_u(TE_STR(seed_path), TE_STR(data_folder),
                                            uint32_t selected_count, const uint32_t* selected,
                                            uint32_t tracker_count,
                                            const te_tracker_record* trackers, te_task_id* task);
TE_API te_result is_bt_tempfile_exist_u(TE_STR(seed_path), uint32_t* exists);
TE_API te_result submit_notify_hub_bt_deleted_opt_u(TE_STR(seed_path), TE_STR(data_folder),
                                                    te_handle* handle);
/* Takes only the handle: there is no value to fetch, and the result itself is the whole answer
   once it is no longer pending. */
TE_API te_result query_notify_hub_bt_deleted_result(te_handle handle);
TE_API te_result notify_hub_bt_moved_u(TE_STR(old_folder), TE_STR(seed_path), TE_STR(new_folder));
/* The data folder comes before the torrent's path here, while the create calls take the path
   first, and notify_hub_bt_moved_u puts it between the old and the new folder. All of them are
   wide strings, so swapped arguments compile without a word. */
TE_API te_result get_bt_data_file_list_u(TE_STR(data_folder), TE_STR(seed_path),
                                         te_file_list** list);
/* Gives back a list of get_bt_data_file_list_u. The lists of get_temp_file_list_u have the same
   type but another release function, so remember where a list came from. */
TE_API te_result release_bt_data_file_list_u(te_file_list* list);
TE_API te_result create_upload_bt_task_u(TE_STR(seed_path), TE_STR(data_folder),
                                         uint32_t selected_count, const uint32_t* selected,
                                         uint32_t tracker_count, const te_tracker_record* trackers,
                                         te_task_id* task);
TE_API te_result get_bt_cfg_file_list_u(TE_STR(seed_path), te_file_list** list);
/* Each length precedes its string here. */
TE_API te_result set_bt_task_stat_para_u(te_task_id task, uint32_t seed_url_length,
                                         const te_char* seed_url, uint32_t reference_url_length,
                                         const te_char* reference_url, uint32_t stat_url_length,
                                         const te_char* stat_url, uint32_t flag);
/* Works on the id of an existing task and takes the file selection in the same form as the create
   calls, count first. The selection can thus be changed without creating the task again. */
TE_API te_result reset_bt_task_need_download_file(te_task_id task, uint32_t count,
                                                  const uint32_t* selected);
TE_API te_result submit_start_bt_reimport_task_opt_u(TE_STR(file_path), TE_STR(second_text),
                                                     TE_STR(config_path), te_handle* handle);
TE_API te_result query_start_bt_reimport_task_result(te_handle handle, uint32_t* state);
TE_API te_result submit_get_torrent_file_path_opt(uint32_t capacity, te_handle* handle);
TE_API te_result query_get_torrent_file_path_result_u(te_handle handle, te_char* buffer,
                                                      uint32_t* length);
/* Names no task, and neither do the progress call or the requests for the torrent file path and
   the root path. They refer to the one import that is under way, so a second one has to wait until
   the first is closed. */
TE_API te_result close_bt_reimport_task(void);
TE_API te_result submit_get_bt_reimport_root_path_opt(uint32_t capacity, te_handle* handle);
TE_API te_result query_get_bt_reimport_root_path_result_u(te_handle handle, te_char* buffer,
                                                          uint32_t* length);
TE_API te_result query_bt_reimport_progress(uint32_t* percent);
TE_API te_result set_bt_file_download_order(te_task_id task, uint32_t count, const uint32_t* order);
TE_API te_result set_dap_priority_list(te_task_id task, uint32_t count, const uint32_t* order);
TE_API te_result parse_ed2k_url_u(TE_STR(url), te_ed2k_url_record* record);
TE_API te_result submit_import_clients_credit_opt_u(TE_STR(path), te_handle* handle);
TE_API te_result query_import_clients_credit_result(te_handle handle, uint32_t* answer);
TE_API te_result set_emule_crypt_option(uint32_t option);
TE_API te_result delete_emule_temp_files_u(TE_STR(link), TE_STR(save_path), TE_STR(config_path),
                                           TE_STR(name));
TE_API te_result query_emule_status(uint32_t* status);
TE_API te_result submit_get_emule_server_count_opt(te_handle* handle);
TE_API te_result query_get_emule_server_count_result(te_handle handle, uint32_t* count);
TE_API te_result submit_get_emule_server_list_opt(te_handle* handle);
/* The ids it writes are what the calls to delete, connect and describe a server take. The separate
   count request tells how large the array should be, but servers can be added between the two, so
   leave some room. */
TE_API te_result query_get_emule_server_list_result(te_handle handle, uint32_t* count,
                                                    uint32_t* server_ids);
/* Does not hand back an id for the new server. To connect to it or delete it later, read the
   server list again and find its id there. */
TE_API te_result add_emule_server(TE_STR(address), uint32_t port);
TE_API te_result delete_emule_server(uint32_t server_id);
TE_API te_result connect_emule_server(uint32_t server_id);
TE_API te_result stop_emule_server(void);
TE_API te_result submit_fetch_server_connection_info_opt(te_handle* handle);
TE_API te_result query_fetch_server_connection_info_result(te_handle handle, uint32_t* state,
                                                           uint32_t* server_id);
TE_API te_result parse_ed2k_server_url_u(TE_STR(url), te_char* server, uint32_t* capacity,
                                         uint16_t* port);
TE_API te_result submit_get_emule_server_info_opt(uint32_t server_id, te_handle* handle);
TE_API te_result query_get_emule_server_info_result(te_handle handle, te_char* name,
                                                    uint32_t* length, uint32_t* users);
TE_API te_result submit_get_ed2k_server_link_opt(uint32_t server_id, uint32_t capacity,
                                                 te_handle* handle);
TE_API te_result query_get_ed2k_server_link_result(te_handle handle, te_char* link,
                                                   uint32_t* length);
TE_API te_result add_emule_server_byLink_u(TE_STR(link));
TE_API te_result set_nichname_u(TE_STR(nick_name));
TE_API te_result set_AICH_enable(uint32_t enable);
TE_API te_result set_ed2k_enable(uint32_t enable);
TE_API te_result set_kad_enable(uint32_t enable);
TE_API te_result set_emule_listen_port(uint32_t port);
TE_API te_result set_emule_kad_port(uint32_t port);
TE_API te_result set_compress_enable(uint32_t enable);
TE_API te_result set_secureident_option(uint32_t option);
TE_API te_result get_temp_file_list_u(TE_STR(folder), te_file_list** list);
TE_API te_result release_temp_file_list_u(te_file_list* list);
TE_API te_result set_emule_server_priority(uint32_t server_id, uint32_t priority);
/* The temporary path is the key of the whole import: the same text goes into the requests for its
   progress, link and file names, and at the end into erase_emule_tempfile_reimport_result_u. Keep
   it exactly as it was passed here. */
TE_API te_result emule_tempfile_reimport_u(TE_STR(temp_path), TE_STR(config_folder),
                                           TE_STR(destination));
TE_API te_result submit_get_emule_tempfile_reimport_result_opt_u(TE_STR(temp_path),
                                                                 te_handle* handle);
TE_API te_result query_emule_tempfile_reimport_result(te_handle handle, uint32_t* state,
                                                      uint64_t* processed);
TE_API te_result submit_get_reimport_ed2k_link_opt_u(TE_STR(temp_path), uint32_t capacity,
                                                     te_handle* handle);
TE_API te_result query_get_reimport_ed2k_link_result_u(te_handle handle, te_char* link,
                                                       uint32_t* length);
TE_API te_result submit_get_reimport_file_name_opt_u(TE_STR(temp_path), uint32_t name_capacity,
                                                     uint32_t second_capacity, te_handle* handle);
TE_API te_result query_get_reimport_file_name_result_u(te_handle handle, te_char* name,
                                                       uint32_t* name_length, te_char* second,
                                                       uint32_t* second_length);
/* Ends the import's stored result, found by its path. This is separate from release_opt_result,
   which is still needed for the handle of each question asked about the import. */
TE_API te_result erase_emule_tempfile_reimport_result_u(TE_STR(temp_path));
TE_API te_result create_new_emule_task_u(TE_STR(link), TE_STR(description), TE_STR(save_path),
                                         TE_STR(config_path), TE_STR(name), te_task_id* task);
TE_API te_result create_continued_emule_task_u(TE_STR(link), TE_STR(description), TE_STR(save_path),
                                               TE_STR(config_path), TE_STR(name), te_task_id* task);
/* Leaves out the description that the two create calls take between the link and the save path. An
   argument list copied from them has to lose those two arguments. */
TE_API te_result is_emule_temp_file_exist_u(TE_STR(link), TE_STR(save_path), TE_STR(config_path),
                                            TE_STR(name), uint32_t* exists);
TE_API te_result set_complete_file_name_u(te_task_id task, TE_STR(name));
TE_API te_result set_emule_task_stat_para_u(te_task_id task, TE_STR(reference_url),
                                            TE_STR(stat_url), uint32_t private_flag);
TE_API te_result accelerate_task(te_task_id task, TE_ASTR(token));
TE_API te_result set_user_id(TE_ASTR(user_id));
TE_API te_result set_user_name(TE_ASTR(user_name));
/* send 0 for which 0 (the origin's requests) sends no Referer from then on. */
TE_API te_result set_ref_send_strategy(te_task_id task, uint32_t which, uint32_t send);
TE_API te_result set_task_hub_type(te_task_id task, uint32_t hub_type);
TE_API te_result submit_add_server_resource_extendable_u_opt(te_task_id task, uint32_t file_index,
                                                             const te_vip_server_record* record,
                                                             te_handle* handle);
/* Passes the texts as separate arguments instead of a filled record, for a resource that needs
   only the URL, the reference URL, the cookie and the type. Nothing has to be sized or zeroed
   first. */
TE_API te_result submit_add_server_resource_ex_u_opt(te_task_id task, TE_STR(url),
                                                     TE_STR(reference_url), TE_STR(cookie),
                                                     uint32_t file_index, uint32_t resource_type,
                                                     te_handle* handle);
/* Finds the resource by URL, file index and resource type, so the caller has to keep these three
   from the time it added the resource. There is no id for a resource that could replace them. */
TE_API te_result remove_server_resource_ex_u(te_task_id task, TE_STR(url), uint32_t file_index,
                                             uint32_t resource_type);
TE_API te_result submit_get_acc_cdn_res_count_and_gcid_opt(te_task_id task, uint32_t file_index,
                                                           uint32_t gcid_length, te_handle* handle);
TE_API te_result query_get_acc_cdn_res_count_and_gcid_result(te_handle handle, uint32_t* count,
                                                             uint32_t* state, uint8_t* gcid,
                                                             uint32_t* gcid_length);
/* The task's own download limit, bytes per second, besides the engine-wide
 * one; 0 sets none. */
TE_API te_result set_beyond_global_speed_limit(te_task_id task, uint32_t limit);
/* The callback has no parameter for the caller's own data, so the function must find its state
   elsewhere, for example in a global. As it runs on an engine thread, that state needs a lock or
   atomic access. */
TE_API te_result register_callback_func(te_state_callback callback);
TE_API te_result query_flow_rate_info(uint64_t* download_bytes, uint64_t* upload_bytes);
/* Needed after a failed request just as after a successful one, so call it on each way out of a
   polling loop. From then on the engine no longer holds the handle and a query answers
   TE_NO_ENGINE_OPERATION. */
TE_API te_result release_opt_result(te_handle handle);
TE_API te_result notify_del_uncomp_task_u(TE_STR(url), TE_STR(reference_url), uint32_t percent,
                                          const uint8_t* cid, uint32_t cid_length,
                                          uint64_t resource_size, uint32_t period);
/* Takes the caller's structure and not the bare list, so pass the one that query_downloaded_blocks
   filled, with count and pointer unchanged. Pointers into the list are dead afterwards. */
TE_API te_result release_blocks_info(te_block_list* blocks);
/* No length goes with info_hash, so the caller must know the size: a BitTorrent info hash is 20
   raw bytes, as in te_seed_file_info. */
TE_API te_result parse_magnet_url_u(TE_STR(url), uint8_t* info_hash);
TE_API te_result create_magnet_task_u(TE_STR(url), TE_STR(save_path), TE_STR(file_name),
                                      te_task_id* task);
TE_API te_result get_magnet_task_status(te_task_id task, int32_t* state);
TE_API te_result add_member_cdn_resources(te_task_id task, uint32_t file_index);
/* Takes only the task, while the call that adds these resources also takes a file index. It cannot
   be used to drop the resources of one file and keep those of another. */
TE_API te_result discard_member_cdn_resource(te_task_id task);
TE_API te_result submit_get_default_listen_port_opt(te_handle* handle);
/* The ports come back in 32-bit variables, whereas query_get_play_port_result writes 16 bits and
   set_listen_port takes 16 bits. Use the exact type for each pointer; a cast would let the call
   write past a smaller variable. */
TE_API te_result query_default_listen_port_result(te_handle handle, uint32_t* first,
                                                  uint32_t* second);
TE_API te_result set_channel_switch(uint32_t channel, uint32_t value);
TE_API te_result submit_get_score_and_level_opt(te_handle* handle);
TE_API te_result query_score_and_level_result(te_handle handle, uint32_t* a, uint32_t* b,
                                              uint32_t* c);
TE_API te_result set_jmp_key(TE_ASTR(key), uint32_t third);
TE_API te_result submit_add_peer_resource_opt(te_task_id task, uint32_t file_index,
                                              const uint8_t* peer_id, uint32_t peer_id_length,
                                              TE_STR(ip), uint32_t tcp_port, uint32_t udp_port,
                                              uint32_t ability, uint32_t origin,
                                              uint32_t resource_type, uint32_t level,
                                              uint32_t priority, te_handle* handle);
/* Differs from submit_add_peer_resource_opt in two places: upload_resource_type is put in before
   resource_type, and authentication is added before the handle. The values after origin therefore
   shift by one position when a call is moved from one to the other. */
TE_API te_result submit_add_peer_resource1_opt(
    te_task_id task, uint32_t file_index, const uint8_t* peer_id, uint32_t peer_id_length,
    TE_STR(ip), uint32_t tcp_port, uint32_t udp_port, uint32_t ability, uint32_t origin,
    uint32_t upload_resource_type, uint32_t resource_type, uint32_t level, uint32_t priority,
    TE_STR(authentication), te_handle* handle);
TE_API te_result discard_peer_resource(te_task_id task, uint32_t file_index, const uint8_t* peer_id,
                                       uint32_t peer_id_length);
TE_API te_result set_addition_info(te_task_id task, const te_socket_connect_record* record,
                                   const uint8_t* buffer, uint32_t buffer_length);
/* In addition to the peer it takes a 64-bit number in two halves: 0x100000002 is passed as
   remote_low 2 and remote_high 1. Keep the number, as the discard call needs it again. */
TE_API te_result submit_add_no_gcid_peer_resource_opt(
    te_task_id task, uint32_t file_index, const uint8_t* peer_id, uint32_t peer_id_length,
    TE_STR(ip), uint32_t tcp_port, uint32_t udp_port, uint32_t ability, uint32_t origin,
    uint32_t resource_type, uint32_t level, uint32_t priority, uint32_t remote_low,
    uint32_t remote_high, te_handle* handle);
TE_API te_result submit_add_no_gcid_peer_resource1_opt(
    te_task_id task, uint32_t file_index, const uint8_t* peer_id, uint32_t peer_id_length,
    TE_STR(ip), uint32_t tcp_port, uint32_t udp_port, uint32_t ability, uint32_t origin,
    uint32_t upload_resource_type, uint32_t resource_type, uint32_t level, uint32_t priority,
    uint32_t remote_low, uint32_t remote_high, TE_STR(authentication), te_handle* handle);
/* Here the two halves come before the peer id, while the add calls have them near the end. They
   are plain integers like file_index, so check the order when copying arguments. */
TE_API te_result discard_no_gcid_peer_resource(te_task_id task, uint32_t file_index,
                                               uint32_t remote_low, uint32_t remote_high,
                                               const uint8_t* peer_id, uint32_t peer_id_length);
TE_API te_result forbid_pipes(uint8_t kind, uint8_t sub_kind, uint8_t forbid);
TE_API te_result limit_zk_speed(uint32_t limit);
TE_API te_result limit_zk_speed_ex(uint32_t download_limit, uint32_t upload_limit);
TE_API te_result submit_get_count_of_resource(te_task_id task, uint32_t file_index,
                                              te_handle* handle);
TE_API te_result query_get_count_of_resource(te_handle handle, uint32_t* count,
                                             te_resource_count_entry* entries, uint32_t* state);
TE_API te_result add_resources(te_task_id task, uint32_t file_index, uint32_t kind);
TE_API te_result discard_resources(te_task_id task, uint32_t file_index, uint32_t kind);
/* Answers the process id, -1 when there is none. */
TE_API te_result get_ep_process_id(void);
TE_API te_result submit_get_res_hub_info_opt(te_task_id task, uint32_t cid_length,
                                             uint32_t gcid_length, te_handle* handle);
/* The sizes are passed by value and repeated from the submit call, unlike the other queries for
   identifiers, where the length is a pointer. The number of bytes written is thus not reported, so
   both calls should use the same sizes. */
TE_API te_result query_get_res_hub_info_result(te_handle handle, uint32_t* state, uint8_t* cid,
                                               uint32_t cid_length, uint8_t* gcid,
                                               uint32_t gcid_length, uint64_t* file_size);
/* Extra header lines of the task's requests: "Name: value" lines joined by
 * CRLF. A text with any other line break or control character, or a line that
 * is no header, is refused (-1) and the lines kept. */
TE_API te_result set_origin_request_header(te_task_id task, TE_ASTR(header));
TE_API te_result set_origin_resource_type(te_task_id task, uint32_t type);
TE_API te_result set_need_download_video_file_index(te_task_id task, uint32_t file_index,
                                                    uint32_t time);
TE_API te_result query_global_info_set(const te_query_options* options, te_global_info** info);
/* The record was allocated by the engine, so it has to go back through here and not to free. The
   release functions take different pointer types, so in C++ a record given to the wrong one does
   not compile. */
TE_API te_result release_global_result_info_set(te_global_info* info);
TE_API te_result query_emule_task_info_set_u(te_task_id task, const te_query_options* options,
                                             te_emule_task_info** info);
TE_API te_result release_emule_task_result_info_set_u(te_emule_task_info* info);
TE_API te_result query_p2sp_task_info_set_u(te_task_id task, const te_query_options* options,
                                            te_p2sp_task_info** info);
TE_API te_result release_p2sp_task_result_info_set_u(te_p2sp_task_info* info);
/* Takes the same request as the asynchronous form, with the list of files to report on, in place
   of the te_query_options of the other task kinds. Without entries in that list there is no file
   that the caller asked about by index. */
TE_API te_result query_bt_task_info_set(te_task_id task, const te_bt_task_info_request* request,
                                        te_bt_task_info** info);
TE_API te_result release_bt_task_result_info_set(te_bt_task_info* info);
/* The numbers in the names run 0, 3, 4, 2, and the parameters are all pointers to the same type.
   Pass the arguments by checking the names one by one; a guess at ascending order would mix up
   three of them. */
TE_API te_result get_task_channel_data_ex(te_task_id task, uint64_t* capacity0, uint64_t* capacity3,
                                          uint64_t* capacity4, uint64_t* capacity2, uint64_t* total,
                                          uint32_t* tick);
/* Fills the caller's own 2120 bytes and allocates nothing for the caller, so no release belongs to
   it, in contrast to query_p2sp_task_info_set_u. */
TE_API te_result query_p2sp_task_info_ex_u(te_task_id task, te_p2sp_task_info_ex* info,
                                           uint32_t* tick);
/* The task's id has its place in this call, while the query only reports whether the task was
   created. Keep the handle and the id together until the query has given its final answer, and do
   not treat the id as usable before that. */
TE_API te_result submit_create_transfer_task_opt(uint32_t first, uint32_t second, te_handle* handle,
                                                 te_task_id* task);
TE_API te_result query_create_transfer_task_result(te_handle handle, uint32_t* created);
TE_API te_result submit_get_bt_task_info_set_opt(te_task_id task,
                                                 const te_bt_task_info_request* request,
                                                 te_handle* handle);
/* Two things have to be given back after a successful answer: the information set through
   release_bt_task_result_info_set and the handle through release_opt_result. Releasing one does
   not stand for releasing the other. */
TE_API te_result query_get_bt_task_info_set_result(te_handle handle, te_bt_task_info** info);
TE_API te_result allocate_session_id(uint64_t* session_id);
/* Has no length parameter, unlike set_res_query_cid, so the size of cid is a matter of agreement;
   the records use 20 bytes. A shorter buffer would be read past its end. */
TE_API te_result set_res_query_cid_with_size(te_task_id task, const uint8_t* cid,
                                             uint64_t file_size);
TE_API te_result re_query_task_resource_info(te_task_id task);
TE_API te_result submit_get_failure_detail_opt(te_task_id task, te_handle* handle);
TE_API te_result query_get_failure_detail_result(te_handle handle, uint32_t* code);
/* count is the number of entries wanted, not of bytes. For a count of 10 the query needs an array
   of 10 * 26 = 260 bytes. */
TE_API te_result submit_get_acc_cdn_info_opt(te_task_id task, uint32_t file_index, uint32_t count,
                                             te_handle* handle);
TE_API te_result query_get_acc_cdn_info_result(te_handle handle, uint32_t* count,
                                               te_vip_resource_entry* entries, uint32_t* state);
/* Answers at once, without a handle. The entries are the packed 12-byte pairs, so the array must
   be declared with the record type and not as two separate lists. */
TE_API te_result get_data_bytes_of_resource(te_task_id task, uint32_t file_index, uint32_t* count,
                                            te_byte_count_entry* entries);
TE_API te_result submit_get_head_first_status_opt(te_task_id task, uint32_t file_index,
                                                  te_handle* handle);
TE_API te_result query_get_head_first_status_result(te_handle handle, uint32_t* status);
TE_API te_result submit_get_rmt_task_status_opt(te_task_id task, uint32_t file_index,
                                                te_handle* handle);
TE_API te_result query_get_rmt_task_status_result(te_handle handle, uint32_t* status);
TE_API te_result get_task_res_stat_data(te_task_id task, uint32_t* stat1, uint32_t* stat2,
                                        uint32_t* stat3, uint32_t* stat4, uint32_t* stat5,
                                        uint32_t* stat6, uint32_t* stat7);
TE_API te_result query_downloaded_blocks(te_task_id task, te_block_list* blocks);
TE_API te_result submit_get_is_support_dispatch_strategy_opt(te_task_id task, uint32_t kind,
                                                             te_handle* handle);
TE_API te_result query_get_is_support_dispatch_strategy_result(te_handle handle, uint32_t* state);
TE_API te_result query_bt_file_info(te_task_id task, uint32_t torrent_index, uint64_t* size,
                                    uint64_t* received, uint32_t* state);
TE_API te_result set_over_story_application(uint32_t application, uint32_t download_limit,
                                            uint32_t upload_limit);
/* An array of pointers with a count of names but no lengths, so each name needs its end mark. A
   name of more than 259 characters would not fit the te_protect_flow_record in which names are
   reported. */
TE_API te_result add_process_to_protected_process_list(const te_char* const* names, uint32_t count,
                                                       uint32_t kind);
/* The spelling is part of the exported symbol and appears again in the list of names at the end. A
   rename has to be made in both places and in the engine at the same time, or the look-up by name
   fails. */
TE_API te_result remove_process_from_proteced_process_list(const te_char* const* names,
                                                           uint32_t count, uint32_t kind);
TE_API te_result notify_current_lan_user_count(uint32_t count);
TE_API te_result submit_set_dcdn_quota_opt(TE_STR(text), uint64_t quota, uint32_t value,
                                           te_handle* handle);
TE_API te_result query_set_dcdn_quota_result(te_handle handle, uint32_t* answer);
TE_API te_result switch_dcdn_func(uint32_t on);
TE_API te_result switch_query_dcdn_res_avaliable(uint32_t on);
/* The two ids are raw bytes with lengths, but the lists are arrays of pointers to narrow texts for
   which only the number is given. Those texts therefore have to be terminated. */
TE_API te_result add_dcdn_task(const uint8_t* first_id, uint32_t first_length,
                               const uint8_t* second_id, uint32_t second_length, uint64_t file_size,
                               uint32_t flag, const char* const* first_list, uint32_t first_count,
                               const char* const* second_list, uint32_t second_count);
TE_API te_result delete_dcdn_task(const uint8_t* id, uint32_t id_length);
TE_API te_result submit_get_member_res_info_opt(te_task_id task, uint32_t file_index,
                                                uint32_t resource_type, te_handle* handle);
TE_API te_result query_get_member_res_info_result(te_handle handle, uint32_t* count,
                                                  te_member_resource_record* records);
TE_API te_result switch_p2p_search_some_kind_of_res(te_task_id task, uint32_t file_index,
                                                    uint32_t kind, uint32_t on);
TE_API te_result submit_switch_p2sp_sub_task_opt(te_task_id task, uint32_t b, uint32_t a,
                                                 te_handle* handle);
TE_API te_result query_switch_p2sp_sub_task_result(te_handle handle, uint32_t* state);
/* The record contains offsets, and its data block is expected in the same allocation. Pass the
   address of the whole block: a copy of the fixed 406 bytes would leave data_offset pointing past
   its end. */
TE_API te_result set_task_verification_info(te_task_id task, uint32_t file_index,
                                            const te_task_verification_record* record);
TE_API te_result submit_is_part_hash_valid_opt(te_task_id task, te_handle* handle);
TE_API te_result query_is_part_hash_valid_result(te_handle handle, uint32_t* valid);
/* The general query: its name is tied to no single kind of request. The submit calls that add
   server and peer resources have no query named after them, and this one takes a handle and gives
   back one signed number. */
TE_API te_result query_opt_result_long(te_handle handle, int32_t* value);
TE_API te_result detect_codepage(TE_ASTR(text), uint32_t* code_page);
TE_API te_result enable_multi_res_speedup_on_invalid_origin(uint32_t enable);
TE_API te_result set_process_protect_switch(uint32_t count,
                                            const te_process_protect_switch* switches);
TE_API te_result submit_get_protect_process_flow_info_opt(te_handle* handle);
TE_API te_result query_get_protect_process_flow_info_result(te_handle handle, uint32_t* count,
                                                            te_protect_flow_record* records);
TE_API te_result submit_get_protect_record_list_opt(te_handle* handle);
TE_API te_result query_get_protect_record_list_result(te_handle handle, uint32_t* count,
                                                      te_protect_record* records);
TE_API te_result submit_get_limit_speed_firewall_info_opt(te_handle* handle);
TE_API te_result query_get_limit_speed_firewall_info_result(te_handle handle, uint32_t* a,
                                                            uint32_t* b, uint32_t* c);
/* The position is split into two 32-bit halves. 5 GiB is 0x140000000, passed as position_low
   0x40000000 and position_high 1. Passing a 64-bit variable as the low half would drop the upper
   part, which goes unnoticed in files below 4 GiB. */
TE_API te_result set_play_position(te_task_id task, uint32_t file_index, uint32_t position_low,
                                   uint32_t position_high);
TE_API te_result submit_get_local_peer_property_opt(te_handle* handle);
TE_API te_result query_get_local_peer_property_result(te_handle handle,
                                                      te_local_peer_property* property);

#undef TE_STR
#undef TE_ASTR

/* The 250 names in function-table order: X(name) for each. */
#define TE_FUNCTION_COUNT 250
/* Lets the including code build things from one list: defined with #name, X gives the strings for
   a look-up; with decltype(&name), it gives typed pointers. The position is the index, from init_u
   at 0 to query_get_local_peer_property_result at 249. A new function needs its declaration, its
   line here at the same place and a new TE_FUNCTION_COUNT. With X defined as + 1 the list adds up
   to that count, which a static check can compare. */
#define TE_FOR_EACH_FUNCTION(X)                        \
    X(init_u)                                          \
    X(start_process_thread)                            \
    X(write_to_cid_store_u)                            \
    X(delete_from_cid_store_u)                         \
    X(submit_get_upload_data_bytes_opt)                \
    X(query_get_upload_data_bytes_result)              \
    X(submit_get_download_data_bytes_opt)              \
    X(query_get_download_data_bytes_result)            \
    X(clear_upload_data_bytes)                         \
    X(uninit)                                          \
    X(start_task)                                      \
    X(stop_task)                                       \
    X(create_new_task_u)                               \
    X(create_continued_task_u)                         \
    X(delete_task)                                     \
    X(set_proxy_info_u)                                \
    X(set_hub_proxy_u)                                 \
    X(set_product_version)                             \
    X(set_product_flag)                                \
    X(set_partner_id)                                  \
    X(set_cur_language_u)                              \
    X(asyn_verify_proxy_u)                             \
    X(query_verify_proxy_result)                       \
    X(cancel_verify_proxy)                             \
    X(set_speed_limit)                                 \
    X(cancel_speed_limit)                              \
    X(parse_url_u)                                     \
    X(is_support_schema)                               \
    X(url_info_to_str_u)                               \
    X(parse_filename_u)                                \
    X(is_tempfile_exist_u)                             \
    X(delete_tempfile_u)                               \
    X(set_res_use_strategy)                            \
    X(set_original_url_thread_num)                     \
    X(set_original_resource_retry_strategy)            \
    X(notify_hub_deleted_u)                            \
    X(notify_hub_moved_u)                              \
    X(set_task_type)                                   \
    X(set_syn_connection_limit)                        \
    X(submit_get_url_str_opt_u)                        \
    X(query_get_url_str_result_u)                      \
    X(update_datafile_u)                               \
    X(create_predownload_task_u)                       \
    X(start_predownload_task)                          \
    X(fix_pre_download_parameter_u)                    \
    X(submit_get_part_cid_opt)                         \
    X(query_get_part_cid_result)                       \
    X(submit_get_task_gcid_opt)                        \
    X(query_get_task_gcid_result)                      \
    X(submit_get_origin_readbytes_opt)                 \
    X(query_get_origin_readbytes_result)               \
    X(register_client)                                 \
    X(set_res_query_cid)                               \
    X(set_stat_ref_url_u)                              \
    X(submit_get_play_port_opt)                        \
    X(query_get_play_port_result)                      \
    X(set_report_strategy)                             \
    X(set_upload_speed_limit)                          \
    X(set_dispatch_strategy)                           \
    X(set_cookie)                                      \
    X(set_dht_switch)                                  \
    X(set_upnp_switch)                                 \
    X(set_global_connection_limit)                     \
    X(set_listen_port)                                 \
    X(set_special_url_mark)                            \
    X(set_zk_file_system_bufsize)                      \
    X(set_zk_file_system_flush_bufsize)                \
    X(submit_get_play_id_opt)                          \
    X(query_get_play_id_result)                        \
    X(set_speed_limit_mode)                            \
    X(set_file_name_u)                                 \
    X(parse_seed_file_u)                               \
    X(release_seed_file_info_u)                        \
    X(create_new_bt_task_u)                            \
    X(create_continued_bt_task_u)                      \
    X(is_bt_tempfile_exist_u)                          \
    X(submit_notify_hub_bt_deleted_opt_u)              \
    X(query_notify_hub_bt_deleted_result)              \
    X(notify_hub_bt_moved_u)                           \
    X(get_bt_data_file_list_u)                         \
    X(release_bt_data_file_list_u)                     \
    X(create_upload_bt_task_u)                         \
    X(get_bt_cfg_file_list_u)                          \
    X(set_bt_task_stat_para_u)                         \
    X(reset_bt_task_need_download_file)                \
    X(submit_start_bt_reimport_task_opt_u)             \
    X(query_start_bt_reimport_task_result)             \
    X(submit_get_torrent_file_path_opt)                \
    X(query_get_torrent_file_path_result_u)            \
    X(close_bt_reimport_task)                          \
    X(submit_get_bt_reimport_root_path_opt)            \
    X(query_get_bt_reimport_root_path_result_u)        \
    X(query_bt_reimport_progress)                      \
    X(set_bt_file_download_order)                      \
    X(set_dap_priority_list)                           \
    X(parse_ed2k_url_u)                                \
    X(submit_import_clients_credit_opt_u)              \
    X(query_import_clients_credit_result)              \
    X(set_emule_crypt_option)                          \
    X(delete_emule_temp_files_u)                       \
    X(query_emule_status)                              \
    X(submit_get_emule_server_count_opt)               \
    X(query_get_emule_server_count_result)             \
    X(submit_get_emule_server_list_opt)                \
    X(query_get_emule_server_list_result)              \
    X(add_emule_server)                                \
    X(delete_emule_server)                             \
    X(connect_emule_server)                            \
    X(stop_emule_server)                               \
    X(submit_fetch_server_connection_info_opt)         \
    X(query_fetch_server_connection_info_result)       \
    X(parse_ed2k_server_url_u)                         \
    X(submit_get_emule_server_info_opt)                \
    X(query_get_emule_server_info_result)              \
    X(submit_get_ed2k_server_link_opt)                 \
    X(query_get_ed2k_server_link_result)               \
    X(add_emule_server_byLink_u)                       \
    X(set_nichname_u)                                  \
    X(set_AICH_enable)                                 \
    X(set_ed2k_enable)                                 \
    X(set_kad_enable)                                  \
    X(set_emule_listen_port)                           \
    X(set_emule_kad_port)                              \
    X(set_compress_enable)                             \
    X(set_secureident_option)                          \
    X(get_temp_file_list_u)                            \
    X(release_temp_file_list_u)                        \
    X(set_emule_server_priority)                       \
    X(emule_tempfile_reimport_u)                       \
    X(submit_get_emule_tempfile_reimport_result_opt_u) \
    X(query_emule_tempfile_reimport_result)            \
    X(submit_get_reimport_ed2k_link_opt_u)             \
    X(query_get_reimport_ed2k_link_result_u)           \
    X(submit_get_reimport_file_name_opt_u)             \
    X(query_get_reimport_file_name_result_u)           \
    X(erase_emule_tempfile_reimport_result_u)          \
    X(create_new_emule_task_u)                         \
    X(create_continued_emule_task_u)                   \
    X(is_emule_temp_file_exist_u)                      \
    X(set_complete_file_name_u)                        \
    X(set_emule_task_stat_para_u)                      \
    X(accelerate_task)                                 \
    X(set_user_id)                                     \
    X(set_user_name)                                   \
    X(set_ref_send_strategy)                           \
    X(set_task_hub_type)                               \
    X(submit_add_server_resource_extendable_u_opt)     \
    X(submit_add_server_resource_ex_u_opt)             \
    X(remove_server_resource_ex_u)                     \
    X(submit_get_acc_cdn_res_count_and_gcid_opt)       \
    X(query_get_acc_cdn_res_count_and_gcid_result)     \
    X(set_beyond_global_speed_limit)                   \
    X(register_callback_func)                          \
    X(query_flow_rate_info)                            \
    X(release_opt_result)                              \
    X(notify_del_uncomp_task_u)                        \
    X(release_blocks_info)                             \
    X(parse_magnet_url_u)                              \
    X(create_magnet_task_u)                            \
    X(get_magnet_task_status)                          \
    X(add_member_cdn_resources)                        \
    X(discard_member_cdn_resource)                     \
    X(submit_get_default_listen_port_opt)              \
    X(query_default_listen_port_result)                \
    X(set_channel_switch)                              \
    X(submit_get_score_and_level_opt)                  \
    X(query_score_and_level_result)                    \
    X(set_jmp_key)                                     \
    X(submit_add_peer_resource_opt)                    \
    X(submit_add_peer_resource1_opt)                   \
    X(discard_peer_resource)                           \
    X(set_addition_info)                               \
    X(submit_add_no_gcid_peer_resource_opt)            \
    X(submit_add_no_gcid_peer_resource1_opt)           \
    X(discard_no_gcid_peer_resource)                   \
    X(forbid_pipes)                                    \
    X(limit_zk_speed)                                  \
    X(limit_zk_speed_ex)                               \
    X(submit_get_count_of_resource)                    \
    X(query_get_count_of_resource)                     \
    X(add_resources)                                   \
    X(discard_resources)                               \
    X(get_ep_process_id)                               \
    X(submit_get_res_hub_info_opt)                     \
    X(query_get_res_hub_info_result)                   \
    X(set_origin_request_header)                       \
    X(set_origin_resource_type)                        \
    X(set_need_download_video_file_index)              \
    X(query_global_info_set)                           \
    X(release_global_result_info_set)                  \
    X(query_emule_task_info_set_u)                     \
    X(release_emule_task_result_info_set_u)            \
    X(query_p2sp_task_info_set_u)                      \
    X(release_p2sp_task_result_info_set_u)             \
    X(query_bt_task_info_set)                          \
    X(release_bt_task_result_info_set)                 \
    X(get_task_channel_data_ex)                        \
    X(query_p2sp_task_info_ex_u)                       \
    X(submit_create_transfer_task_opt)                 \
    X(query_create_transfer_task_result)               \
    X(submit_get_bt_task_info_set_opt)                 \
    X(query_get_bt_task_info_set_result)               \
    X(allocate_session_id)                             \
    X(set_res_query_cid_with_size)                     \
    X(re_query_task_resource_info)                     \
    X(submit_get_failure_detail_opt)                   \
    X(query_get_failure_detail_result)                 \
    X(submit_get_acc_cdn_info_opt)                     \
    X(query_get_acc_cdn_info_result)                   \
    X(get_data_bytes_of_resource)                      \
    X(submit_get_head_first_status_opt)                \
    X(query_get_head_first_status_result)              \
    X(submit_get_rmt_task_status_opt)                  \
    X(query_get_rmt_task_status_result)                \
    X(get_task_res_stat_data)                          \
    X(query_downloaded_blocks)                         \
    X(submit_get_is_support_dispatch_strategy_opt)     \
    X(query_get_is_support_dispatch_strategy_result)   \
    X(query_bt_file_info)                              \
    X(set_over_story_application)                      \
    X(add_process_to_protected_process_list)           \
    X(remove_process_from_proteced_process_list)       \
    X(notify_current_lan_user_count)                   \
    X(submit_set_dcdn_quota_opt)                       \
    X(query_set_dcdn_quota_result)                     \
    X(switch_dcdn_func)                                \
    X(switch_query_dcdn_res_avaliable)                 \
    X(add_dcdn_task)                                   \
    X(delete_dcdn_task)                                \
    X(submit_get_member_res_info_opt)                  \
    X(query_get_member_res_info_result)                \
    X(switch_p2p_search_some_kind_of_res)              \
    X(submit_switch_p2sp_sub_task_opt)                 \
    X(query_switch_p2sp_sub_task_result)               \
    X(set_task_verification_info)                      \
    X(submit_is_part_hash_valid_opt)                   \
    X(query_is_part_hash_valid_result)                 \
    X(query_opt_result_long)                           \
    X(detect_codepage)                                 \
    X(enable_multi_res_speedup_on_invalid_origin)      \
    X(set_process_protect_switch)                      \
    X(submit_get_protect_process_flow_info_opt)        \
    X(query_get_protect_process_flow_info_result)      \
    X(submit_get_protect_record_list_opt)              \
    X(query_get_protect_record_list_result)            \
    X(submit_get_limit_speed_firewall_info_opt)        \
    X(query_get_limit_speed_firewall_info_result)      \
    X(set_play_position)                               \
    X(submit_get_local_peer_property_opt)              \
    X(query_get_local_peer_property_result)

#endif /* TRANSFER_ENGINE_H */
