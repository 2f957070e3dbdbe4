/*
 * Builds a small BPF program that compares the call number, and on request one argument, then
 * either returns the error or lets the call through.
 */
#include "syscallfault.h"

#include <cstddef>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <vector>

bool FailSystemCall(long number, int errnum, int argument, unsigned value)
{
    // The error number travels in the low 16 bits of the filter's return value.
    const sock_filter fail =
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (unsigned(errnum) & SECCOMP_RET_DATA));
    const sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    // Past the failure when the number differs: over it, or over the argument's test too.
    const __u8 skip = argument < 0 ? 1 : 3;
    std::vector<sock_filter> filter{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
                                    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(number), 0, skip)};
    if (argument >= 0) {
        // Arguments are 64 bits wide and this loads the first 32 of them, the low half on a
        // little-endian machine.
        filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                                  unsigned(offsetof(seccomp_data, args) + 8 * argument)));
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1));
    }
    filter.push_back(fail);
    filter.push_back(allow);
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    // The order matters: without this flag the kernel refuses a filter from an unprivileged
    // process.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
