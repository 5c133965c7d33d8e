// Lock discipline the compiler checks: clang's thread-safety attributes, spelled as macros that
// are empty on compilers without them (GCC, MinGW), so only a clang build with -Wthread-safety
// reports a guarded field touched without its lock. The annotated mutex is in
// framework/services/mutex.h.
#pragma once

#if defined(__clang__)
#define ZELTO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ZELTO_THREAD_ANNOTATION(x)
#endif

// On a class: its objects are a lock.
#define CAPABILITY(name) ZELTO_THREAD_ANNOTATION(capability(name))
// On a class: its objects hold a lock from construction to destruction.
#define SCOPED_CAPABILITY ZELTO_THREAD_ANNOTATION(scoped_lockable)
// On a field: read and written only with the lock held.
#define GUARDED_BY(lock) ZELTO_THREAD_ANNOTATION(guarded_by(lock))
// On a pointer field: what it points to is read and written only with the lock held.
#define PT_GUARDED_BY(lock) ZELTO_THREAD_ANNOTATION(pt_guarded_by(lock))
// On a function: called with the lock held, which it leaves held.
#define REQUIRES(...) ZELTO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// On a function: called without the lock (it takes it itself).
#define EXCLUDES(...) ZELTO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// On a function: takes the lock (this object's without an argument) and returns holding it.
#define ACQUIRE(...) ZELTO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// On a function: takes the lock among its readers.
#define ACQUIRE_SHARED(...) ZELTO_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
// On a function: releases the lock (this object's without an argument).
#define RELEASE(...) ZELTO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// On a function: releases the lock held among its readers.
#define RELEASE_SHARED(...) ZELTO_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
// On a function: takes the lock when it returns the given value.
#define TRY_ACQUIRE(...) ZELTO_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// On a function: tells the analysis the lock is held here, where it cannot see why.
#define ASSERT_CAPABILITY(lock) ZELTO_THREAD_ANNOTATION(assert_capability(lock))
// On a function: returns the lock named.
#define RETURN_CAPABILITY(lock) ZELTO_THREAD_ANNOTATION(lock_returned(lock))
// On a function whose locking the analysis cannot follow; say why beside each use.
#define NO_THREAD_SAFETY_ANALYSIS ZELTO_THREAD_ANNOTATION(no_thread_safety_analysis)
