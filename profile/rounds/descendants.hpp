// What ab's programs leave behind. A child runs in a process group of its
// own, which is ended with it; a program that starts another in a session
// of its own (setsid, a daemon's double fork) takes that one out of the
// group. Where the system lets this process adopt the orphans among its
// descendants (Linux's child subreaper), every such process is its child
// once its parent has gone, and is found and ended: after every run and
// when this process is ended. Linux's file implements it
// (descendants_linux.cpp), for the children of child_process_posix.cpp,
// which are Linux's too; on Windows the children's jobs hold everything
// they start.
#pragma once

namespace quendrix {

// Makes this process the one that the orphans among its descendants are
// given to, from now on; once, before the first child. Returns whether the
// system does so.
bool adopt_orphans() noexcept;

// Ends every child of this process, and each one the ends give it in turn
// (their orphans), with SIGKILL, and reaps them; for the moment after every
// child started has been reaped, or when the process ends. Gives up on one
// that does not end within two seconds. Safe in a signal handler.
void end_descendants() noexcept;

}  // namespace quendrix
