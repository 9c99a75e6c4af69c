/* Runs a program under the restrictions the krtcrc service puts on it, for a
 * test on a machine where systemd cannot start the unit itself: no capabilities,
 * no new privileges, no memory that is both writable and executable, and only
 * the system calls named in a file (one a line; every other call fails with
 * EPERM, as SystemCallErrorNumber=EPERM has it; calls of other architectures
 * kill the process, as SystemCallArchitectures=native does).
 *
 *   confine SYSCALL_LIST PROGRAM [ARGUMENT...]
 *   confine SYSCALL_LIST --probe    checks that the restrictions hold: status 0
 *                                   when writable executable memory, a changed
 *                                   priority and a call off the list (ptrace)
 *                                   are refused
 */
#define _GNU_SOURCE
#include <errno.h>
#include <linux/capability.h>
#include <seccomp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef PR_SET_MDWE
#define PR_SET_MDWE 65
#endif
#ifndef PR_MDWE_REFUSE_EXEC_GAIN
#define PR_MDWE_REFUSE_EXEC_GAIN 1
#endif

static void die(const char *what) {
    fprintf(stderr, "confine: %s: %s\n", what, strerror(errno));
    exit(125);
}

static void drop_capabilities(void) {
    for (int cap = 0; prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap)
        if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EINVAL) die("dropping the bounding set");
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0) die("clearing the ambient set");
    struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    struct __user_cap_data_struct none[2];
    memset(none, 0, sizeof none);
    if (syscall(SYS_capset, &header, none) != 0) die("capset");
}

static void filter_system_calls(const char *list) {
    FILE *names = fopen(list, "r");
    if (!names) die(list);
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter) die("seccomp_init");
    char name[128];
    while (fscanf(names, "%127s", name) == 1) {
        int call = seccomp_syscall_resolve_name(name);
        /* Names this architecture does not have are skipped, as systemd does. */
        if (call != __NR_SCMP_ERROR && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) != 0) die(name);
    }
    fclose(names);
    if (seccomp_load(filter) != 0) die("seccomp_load");
    seccomp_release(filter);
}

static int probe(void) {
    int refused = 0;
    void *wx = mmap(NULL, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (wx == MAP_FAILED) ++refused;
    else fprintf(stderr, "confine: writable executable memory was given\n");
    if (setpriority(PRIO_PROCESS, 0, 5) != 0) ++refused;
    else fprintf(stderr, "confine: the priority could be changed\n");
    if (syscall(SYS_ptrace, 0 /* PTRACE_TRACEME */, 0, 0, 0) != 0 && errno == EPERM) ++refused;
    else fprintf(stderr, "confine: ptrace, off the list, was not refused\n");
    return refused == 3 ? 0 : 1;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: confine SYSCALL_LIST PROGRAM [ARGUMENT...] | confine SYSCALL_LIST --probe\n");
        return 125;
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) die("no new privileges");
    if (prctl(PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN, 0, 0, 0) != 0) die("no writable executable memory");
    drop_capabilities();
    filter_system_calls(argv[1]);
    if (strcmp(argv[2], "--probe") == 0) return probe();
    execvp(argv[2], argv + 2);
    die(argv[2]);
}
