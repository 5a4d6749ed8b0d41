/*
 * Wraps SQLite's default VFS so that a process dies at a counted write, and runs such work in a
 * forked child. kill_at_write registers a copy of the default VFS with its own xOpen; a file
 * opened through it is a KillFile, whose methods forward to the real file behind it. Writes,
 * truncates and syncs first pass before_write, which counts down one counter shared by all files.
 * in_child gathers the child's output and exit status in the parent, where the VFS registration
 * made in the child has no effect, so integrity_of reads there through the normal VFS.
 */
#include "support/kill_vfs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

namespace zelvo::test {
namespace {

sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_vfs;
std::atomic<int> g_writes_left{0};

// Our file: the default VFS's file lives right behind it.
struct KillFile {
  // Must stay the first member: SQLite knows only a sqlite3_file*, and real() casts that pointer
  // back to KillFile.
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* file) {
  return reinterpret_cast<KillFile*>(file)->real;
}

// Starting from 3, the calls leave 2, 1 and 0, so the third one kills before its write is
// forwarded. Starting from 0, the first call leaves -1 and nothing is killed.
void before_write() {
  if (--g_writes_left == 0) ::kill(::getpid(), SIGKILL);
}

int file_close(sqlite3_file* f) {
  return real(f)->pMethods->xClose(real(f));
}
int file_read(sqlite3_file* f, void* buffer, int size, sqlite3_int64 offset) {
  return real(f)->pMethods->xRead(real(f), buffer, size, offset);
}
int file_write(sqlite3_file* f, const void* buffer, int size, sqlite3_int64 offset) {
  before_write();
  return real(f)->pMethods->xWrite(real(f), buffer, size, offset);
}
int file_truncate(sqlite3_file* f, sqlite3_int64 size) {
  before_write();
  return real(f)->pMethods->xTruncate(real(f), size);
}
int file_sync(sqlite3_file* f, int flags) {
  before_write();
  return real(f)->pMethods->xSync(real(f), flags);
}
int file_size(sqlite3_file* f, sqlite3_int64* size) {
  return real(f)->pMethods->xFileSize(real(f), size);
}
int file_lock(sqlite3_file* f, int lock) {
  return real(f)->pMethods->xLock(real(f), lock);
}
int file_unlock(sqlite3_file* f, int lock) {
  return real(f)->pMethods->xUnlock(real(f), lock);
}
int file_check_reserved(sqlite3_file* f, int* out) {
  return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int file_control(sqlite3_file* f, int op, void* arg) {
  return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int file_sector_size(sqlite3_file* f) {
  return real(f)->pMethods->xSectorSize(real(f));
}
int file_device(sqlite3_file* f) {
  return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int file_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int file_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void file_shm_barrier(sqlite3_file* f) {
  real(f)->pMethods->xShmBarrier(real(f));
}
int file_shm_unmap(sqlite3_file* f, int remove) {
  return real(f)->pMethods->xShmUnmap(real(f), remove);
}
int file_fetch(sqlite3_file* f, sqlite3_int64 offset, int size, void** out) {
  return real(f)->pMethods->xFetch(real(f), offset, size, out);
}
int file_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  return real(f)->pMethods->xUnfetch(real(f), offset, page);
}

// The entries are positional and must keep the order of sqlite3_io_methods. Version 3 announces
// the shared-memory methods and the xFetch pair as well.
const sqlite3_io_methods kMethods = {
    3,
    file_close,
    file_read,
    file_write,
    file_truncate,
    file_sync,
    file_size,
    file_lock,
    file_unlock,
    file_check_reserved,
    file_control,
    file_sector_size,
    file_device,
    file_shm_map,
    file_shm_lock,
    file_shm_barrier,
    file_shm_unmap,
    file_fetch,
    file_unfetch,
};

int vfs_open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  auto* ours = reinterpret_cast<KillFile*>(file);
  // SQLite allocates szOsFile bytes for a file, which kill_at_write has enlarged to hold the
  // KillFile and the real file after it.
  ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
  const int rc = g_base->xOpen(g_base, name, ours->real, flags, out_flags);
  // Without methods SQLite does not close the file, so ours has none either.
  ours->base.pMethods = ours->real->pMethods != nullptr ? &kMethods : nullptr;
  return rc;
}

}  // namespace

void kill_at_write(int nth_write) {
  g_writes_left = nth_write;
  // Must come before the registration below, after which the default is g_vfs itself and vfs_open
  // would call itself without end.
  g_base = sqlite3_vfs_find(nullptr);
  // The copy keeps the default's other functions, so deleting a journal file, for instance, does
  // not count as a write.
  g_vfs = *g_base;
  g_vfs.szOsFile = static_cast<int>(sizeof(KillFile)) + g_base->szOsFile;
  g_vfs.zName = "zelvo-kill-at-write";
  g_vfs.pNext = nullptr;
  g_vfs.xOpen = vfs_open;
  sqlite3_vfs_register(&g_vfs, 1);
}

ChildEnd in_child(const std::function<std::string()>& work) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // A child killed inside `work` never gets to the pipe, so its output stays empty.
    const std::string out = work();
    size_t written = 0;
    while (written < out.size()) {
      const ssize_t n = ::write(fds[1], out.data() + written, out.size() - written);
      if (n <= 0) ::_exit(3);
      written += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildEnd end;
  char buffer[4096];
  // Read to the end before waiting: a child with more output than the pipe holds blocks until
  // someone reads. The end comes when the child's write end closes, also by a kill.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
    end.output.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  end.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return end;
}

std::string integrity_of(const std::string& path) {
  sqlite3* db = nullptr;
  std::string verdict = "cannot open";
  // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database. Write access
  // lets SQLite roll back a journal left by the crash.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      verdict = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return verdict;
}

}  // namespace zelvo::test
