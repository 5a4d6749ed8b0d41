// Crash tests: work in a child process that an SQLite VFS kills at a chosen write. The VFS passes
// everything on to the default VFS, and kills its own process (SIGKILL, as a power cut of the
// process or the OOM killer would) just before the n-th write to any database file: an xWrite,
// xTruncate or xSync. What was written before stays in the files, as it would in the kernel's page
// cache.
#pragma once

#include <functional>
#include <string>

namespace zelvo::test {

// Makes the VFS the default for every connection opened from now on in this process; the process
// dies before its `nth_write` write (1 = the first). Call once, in a child process.
void kill_at_write(int nth_write);

struct ChildEnd {
  bool killed = false;  // by SIGKILL
  int exit_code = -1;   // when it exited
  std::string output;
};

// Runs `work` in a forked child process and returns how it ended with what `work` returned (sent
// through a pipe). The caller must have no threads of its own: the child has only the forking one.
ChildEnd in_child(const std::function<std::string()>& work);

// PRAGMA integrity_check of a database file ("ok" when sound), read without the program's code.
std::string integrity_of(const std::string& path);

}  // namespace zelvo::test
