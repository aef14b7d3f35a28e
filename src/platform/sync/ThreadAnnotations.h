// Clang thread-safety annotations. They expand to nothing under other compilers;
// the clang configuration builds the tree with -Werror -Wthread-safety, so a field
// read without its lock or a helper called without the lock it needs fails the build.
#pragma once

#if defined(__clang__)
#define ZK_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ZK_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) ZK_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY ZK_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) ZK_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) ZK_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) ZK_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) ZK_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) ZK_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) ZK_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) ZK_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) ZK_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) ZK_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) ZK_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) ZK_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS ZK_THREAD_ANNOTATION(no_thread_safety_analysis)
