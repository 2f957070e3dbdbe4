#pragma once

// Makes system call `number` of this process fail with `errnum` from now on,
// through a seccomp filter (which a process may set on itself once it gives
// up gaining privileges); with `argument` >= 0, only the calls whose argument
// of that index is `value`. For a child process: there is no way back.
// False when the filter could not be set.
bool FailSystemCall(long number, int errnum, int argument = -1, unsigned value = 0);
