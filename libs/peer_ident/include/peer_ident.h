/* The peer identity library (libpeer_ident.so): one export that writes the
 * characters of this machine's peer identity, plus a test-control API that lets
 * tests script its answer. C linkage; any thread. */
#pragma once

#include <stdint.h>

#define PEER_IDENT_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Writes up to *length identity characters (not NUL-terminated) to buffer and
 * their count to *length: 0, or a non-zero code with the buffer undefined. */
PEER_IDENT_API int32_t get_peer_id(char* buffer, uint32_t* length);
typedef int32_t (*get_peer_id_fn)(char* buffer, uint32_t* length);

/* Test control: from now on get_peer_id answers `answer`, copies up to the
 * buffer's capacity of the `id_length` bytes of id, and reports `reported_length`
 * (which may exceed what it copied, to play a faulty library). */
PEER_IDENT_API void peer_ident_ctl_script(int32_t answer, const char* id, uint32_t id_length,
                                          uint32_t reported_length);
/* Test control: back to the machine-derived identity. */
PEER_IDENT_API void peer_ident_ctl_reset(void);
typedef void (*peer_ident_ctl_script_fn)(int32_t, const char*, uint32_t, uint32_t);
typedef void (*peer_ident_ctl_reset_fn)(void);

#ifdef __cplusplus
}
#endif
