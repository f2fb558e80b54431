// The flushes of new files to the disk (fsync: the bytes and what the system keeps of
// the file), made ahead of the waits for them on a thread of their own, one after the
// other in the order they were asked for, so that the waits for the disk run while
// the caller goes on (renames the files flushed before, writes the next). Where no
// thread can be had, each flush is made at its wait. The waits are the same either
// way: a file is on the disk when wait returns kNone. The thread takes no signal:
// every signal goes to the caller's thread, as it did before.
#pragma once

#include <pthread.h>

#include <deque>
#include <map>
#include <optional>

#include "host/file_system.h"

namespace arealist {

class DataFlushes {
 public:
  DataFlushes();
  // Lets the flushes asked for end, then ends the thread.
  ~DataFlushes();
  DataFlushes(const DataFlushes&) = delete;
  DataFlushes& operator=(const DataFlushes&) = delete;

  // Asks for the file open at `fd` to be flushed, once; the flush is made after those
  // asked for before it.
  void start(int fd);
  // Waits until the file open at `fd` is on the disk: its flush asked for before, or
  // one made now. The flush's error; kNone when the file is on the disk.
  HostError wait(int fd);
  // Gives up the flush of `fd`: one not yet begun is dropped, one under way waited for,
  // so that the descriptor may be closed. Nothing when none was asked for.
  void forget(int fd) noexcept;

 private:
  static void* run(void* self);
  void flushInTurn();
  bool startThread();

  pthread_mutex_t lock_;
  pthread_cond_t changed_;
  pthread_t thread_{};
  bool threadRunning_ = false;
  // No thread could be made: every flush is made at its wait.
  bool threadRefused_ = false;
  bool ending_ = false;
  // The flushes asked for and not yet begun, first asked first.
  std::deque<int> waiting_;
  // The flush under way (-1: none).
  int flushing_ = -1;
  // The flushes asked for, by descriptor, with their outcome once made.
  std::map<int, std::optional<HostError>> asked_;
};

}  // namespace arealist
