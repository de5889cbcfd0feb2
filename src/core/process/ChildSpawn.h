#pragma once
// The first half of starting a child: the pipes for its standard streams and its reader's
// wake pipe, and posix_spawn with the attributes every tool child gets. Used by
// ChildProcess::start only.

#include "ChildProcess.h"
#include "Result.h"

#include <QString>

#include <sys/types.h>

// The descriptors of one start. Whatever is still held when it goes is closed, so a
// start that fails half-way leaks none.
struct ChildPipes {
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    int in[2] = {-1, -1};  // only when the command has input
    int wake[2] = {-1, -1};
    int nullFd = -1;  // the child's standard input when it has no input

    ChildPipes() = default;
    ChildPipes(const ChildPipes &) = delete;
    ChildPipes &operator=(const ChildPipes &) = delete;
    ~ChildPipes();

    // All pipes, close-on-exec; fails with the system's reason when one could not be made.
    Result<> open(bool withInput);
    // Hands a descriptor on: the caller owns it from now on.
    static int take(int &fd);
};

// Spawns the command's program with the pipes as its standard streams, leading a process
// group of its own, with default signal dispositions and an empty signal mask, and closes
// the child's ends of the pipes here. The child's process id, or the reason it could not.
Result<pid_t> spawnChild(const ChildProcess::Command &command, ChildPipes &pipes);
