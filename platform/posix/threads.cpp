// Threads on pthreads. A thread handle is signalled when its thread ends, by returning from
// its start routine or through ExitThread.
//
// ExitThread is pthread_exit, which unwinds the thread's stack. That is why the thread runs
// directly on a pthread (no std::thread frames, which would stop the unwind) and why the end is
// recorded by a destructor in the thread's first frame: it runs on both ways out.
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "platform/posix/error_codes.h"
#include "platform/posix/kernel_object.h"

namespace zelto::platform {
namespace {

struct ThreadObject : KernelObject {
  LPTHREAD_START_ROUTINE start = nullptr;
  void* parameter = nullptr;
  DWORD id = 0;
  std::mutex lock;
  std::condition_variable ended;
  bool finished = false;
  DWORD exitCode = STILL_ACTIVE;
};

thread_local DWORD pendingExitCode = 0;

// Thread ids are handed out here rather than taken from the kernel, so CreateThread knows the
// new thread's id before the thread runs. 0 means none yet.
std::atomic<DWORD> lastThreadId{0};
thread_local DWORD currentThreadId = 0;
DWORD NewThreadId() { return lastThreadId.fetch_add(1, std::memory_order_relaxed) + 1; }

void Release(ThreadObject* thread) {
  if (thread->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    thread->kind = KernelObjectKind{};
    delete thread;
  }
}

// Lives in the thread's first frame: records the end however the thread leaves.
struct EndOfThread {
  ThreadObject* thread;
  ~EndOfThread() {
    {
      std::lock_guard guard(thread->lock);
      thread->exitCode = pendingExitCode;
      thread->finished = true;
    }
    thread->ended.notify_all();
    Release(thread);
  }
};

void* RunThread(void* argument) {
  auto* thread = static_cast<ThreadObject*>(argument);
  currentThreadId = thread->id;
  EndOfThread end{thread};
  pendingExitCode = thread->start(thread->parameter);
  return nullptr;
}

}  // namespace

DWORD WaitForThread(KernelObject* object, DWORD milliseconds) {
  auto& thread = *static_cast<ThreadObject*>(object);
  std::unique_lock guard(thread.lock);
  return WaitUntil(thread.ended, guard, milliseconds, [&] { return thread.finished; })
             ? WAIT_OBJECT_0
             : WAIT_TIMEOUT;
}

void ReleaseThreadObject(KernelObject* object) { Release(static_cast<ThreadObject*>(object)); }

}  // namespace zelto::platform

using namespace zelto::platform;

HANDLE CreateThread(void* /*security*/, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD flags, DWORD* threadId) {
  if (start == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A suspended start would need ResumeThread, which nothing here offers.
  if ((flags & CREATE_SUSPENDED) != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto* thread = new (std::nothrow) ThreadObject();
  if (thread == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  thread->kind = KernelObjectKind::Thread;
  thread->start = start;
  thread->parameter = parameter;
  thread->id = NewThreadId();
  thread->references.store(2);  // the handle and the running thread

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stackSize != 0) {
    pthread_attr_setstacksize(
        &attributes, std::max<std::size_t>(stackSize, static_cast<std::size_t>(PTHREAD_STACK_MIN)));
  }
  pthread_t posixThread;
  const int error = pthread_create(&posixThread, &attributes, RunThread, thread);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    delete thread;
    SetLastErrorFromErrno(error);
    return nullptr;
  }
  if (threadId != nullptr) *threadId = thread->id;
  return thread;
}

void ExitThread(DWORD exitCode) {
  pendingExitCode = exitCode;
  pthread_exit(nullptr);
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
  auto* thread = static_cast<ThreadObject*>(ObjectOfKind(handle, KernelObjectKind::Thread));
  if (thread == nullptr) return FALSE;
  if (exitCode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard guard(thread->lock);
  *exitCode = thread->exitCode;
  return TRUE;
}

DWORD GetCurrentThreadId() {
  if (currentThreadId == 0) currentThreadId = NewThreadId();
  return currentThreadId;
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

BOOL SwitchToThread() {
  sched_yield();
  return TRUE;
}
