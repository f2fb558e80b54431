/*
 * Runs fsync on a worker thread fed by a queue. start records a descriptor in asked_ without an
 * outcome and queues it; the worker takes the front entry, flushes it with the lock released and
 * stores the outcome, which wait collects and removes. One mutex guards the queue and the
 * outcomes, and one condition variable announces both new work and finished work. Without a worker
 * nothing is recorded, so wait flushes by itself.
 */
#include "host/posix/data_flushes.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/posix/posix_errors.h"

namespace arealist {
namespace {

// The thread's stack: it calls fsync and waits, nothing more.
constexpr std::size_t kThreadStack = 64 * 1024;

HostError flushNow(int fd) {
  return ::fsync(fd) == 0 ? HostError::kNone : hostErrorFromErrno(errno);
}

// Holds the lock for a scope.
class Locked {
 public:
  explicit Locked(pthread_mutex_t& lock) : lock_(lock) { pthread_mutex_lock(&lock_); }
  ~Locked() { pthread_mutex_unlock(&lock_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  pthread_mutex_t& lock_;
};

}  // namespace

DataFlushes::DataFlushes() {
  pthread_mutex_init(&lock_, nullptr);
  pthread_cond_init(&changed_, nullptr);
}

DataFlushes::~DataFlushes() {
  if (threadRunning_) {
    {
      Locked locked(lock_);
      // Set under the lock, so the worker cannot miss it between its test and its sleep. It leaves
      // only once the queue is empty.
      ending_ = true;
      pthread_cond_broadcast(&changed_);
    }
    pthread_join(thread_, nullptr);
  }
  pthread_cond_destroy(&changed_);
  pthread_mutex_destroy(&lock_);
}

bool DataFlushes::startThread() {
  if (threadRunning_ || threadRefused_) {
    return threadRunning_;
  }
  // Made with every signal blocked, which the thread keeps.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  // A new thread inherits its creator's mask, so signals are blocked before the creation and the
  // caller's mask is put back after it.
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // The system's least stack may be a number it is asked for (a long, -1 when unknown).
  const long least = PTHREAD_STACK_MIN;
  pthread_attr_setstacksize(
      &attributes,
      least > 0 ? std::max(kThreadStack, static_cast<std::size_t>(least)) : kThreadStack);
  threadRunning_ = pthread_create(&thread_, &attributes, &DataFlushes::run, this) == 0;
  pthread_attr_destroy(&attributes);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // A refusal is remembered, so later calls do not try again.
  threadRefused_ = !threadRunning_;
  return threadRunning_;
}

void* DataFlushes::run(void* self) {
  static_cast<DataFlushes*>(self)->flushInTurn();
  return nullptr;
}

void DataFlushes::flushInTurn() {
  Locked locked(lock_);
  for (;;) {
    while (waiting_.empty() && !ending_) {
      pthread_cond_wait(&changed_, &lock_);
    }
    if (waiting_.empty()) {
      return;
    }
    flushing_ = waiting_.front();
    waiting_.pop_front();
    const int fd = flushing_;
    // Released during the fsync, so that callers can queue, collect or drop other flushes
    // meanwhile.
    pthread_mutex_unlock(&lock_);
    const HostError outcome = flushNow(fd);
    pthread_mutex_lock(&lock_);
    asked_[fd] = outcome;
    flushing_ = -1;
    // Broadcast, not signal: waiters for different descriptors share this condition, and waking
    // just one could wake the wrong one.
    pthread_cond_broadcast(&changed_);
  }
}

void DataFlushes::start(int fd) {
  if (!startThread()) {
    return;
  }
  Locked locked(lock_);
  if (asked_.count(fd) != 0) {
    return;
  }
  asked_[fd] = std::nullopt;
  waiting_.push_back(fd);
  pthread_cond_broadcast(&changed_);
}

HostError DataFlushes::wait(int fd) {
  {
    Locked locked(lock_);
    auto found = asked_.find(fd);
    if (found != asked_.end()) {
      // The iterator stays valid while the lock is released, since inserting or erasing other map
      // entries does not disturb it.
      while (!found->second.has_value()) {
        pthread_cond_wait(&changed_, &lock_);
      }
      const HostError outcome = *found->second;
      // The entry goes with its outcome, so a later file given the same descriptor number starts
      // afresh.
      asked_.erase(found);
      return outcome;
    }
  }
  return flushNow(fd);
}

void DataFlushes::forget(int fd) noexcept {
  Locked locked(lock_);
  auto found = asked_.find(fd);
  if (found == asked_.end()) {
    return;
  }
  auto queued = std::find(waiting_.begin(), waiting_.end(), fd);
  if (queued != waiting_.end()) {
    waiting_.erase(queued);
  } else {
    // No longer queued and without an outcome means the worker is using the descriptor now;
    // closing it before the outcome arrives could let the number pass to another file.
    while (!found->second.has_value()) {
      pthread_cond_wait(&changed_, &lock_);
    }
  }
  asked_.erase(found);
}

}  // namespace arealist
