// Clang thread-safety attributes: which lock guards which member, and which functions take,
// release or need a lock. Checked by clang with -Wthread-safety; empty for other compilers.
#pragma once

#if defined(__clang__)
#define GALVORA_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define GALVORA_THREAD_ANNOTATION(x)
#endif

// A type that is a lock.
#define CAPABILITY(name) GALVORA_THREAD_ANNOTATION(capability(name))
// A type whose objects hold a lock for their lifetime (a lock guard).
#define SCOPED_CAPABILITY GALVORA_THREAD_ANNOTATION(scoped_lockable)
// A member read and written only while the given lock is held.
#define GUARDED_BY(lock) GALVORA_THREAD_ANNOTATION(guarded_by(lock))
// A pointer member whose pointee is read and written only while the given lock is held.
#define PT_GUARDED_BY(lock) GALVORA_THREAD_ANNOTATION(pt_guarded_by(lock))
// A function called with the given locks held.
#define REQUIRES(...) GALVORA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function called without the given locks (it takes them itself).
#define EXCLUDES(...) GALVORA_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function that takes, releases or tries to take a lock.
#define ACQUIRE(...) GALVORA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) GALVORA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) GALVORA_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// A function that checks at run time (or states) that the lock is held.
#define ASSERT_CAPABILITY(lock) GALVORA_THREAD_ANNOTATION(assert_capability(lock))
// A function the analysis leaves out (keep these few and say why).
#define NO_THREAD_SAFETY_ANALYSIS GALVORA_THREAD_ANNOTATION(no_thread_safety_analysis)
