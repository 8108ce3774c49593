#include "platform/linux/syscall_filter_linux.hpp"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

namespace qvo {
namespace {

#if defined(__x86_64__)
constexpr uint32_t kNativeArch = AUDIT_ARCH_X86_64;
constexpr uint32_t kForeignCallBit = __X32_SYSCALL_BIT;  // x32 calls share the arch value
#elif defined(__aarch64__)
constexpr uint32_t kNativeArch = AUDIT_ARCH_AARCH64;
constexpr uint32_t kForeignCallBit = 0;
#elif defined(__i386__)
constexpr uint32_t kNativeArch = AUDIT_ARCH_I386;
constexpr uint32_t kForeignCallBit = 0;
#else
#error "the system-call filter knows x86_64, aarch64 and i386"
#endif

// Every call the applet makes once it is confined, and why. The web view is served by a process
// of its own (its filter below): the applet accepts no connection and parses no network input.
// Whatever is not listed here, in the argument rules or the frame file's calls below is refused:
// the doors named in kRefusedCalls with EPERM, the rest with ENOSYS, which sends the C library back
// to an older call where it has one (clone3 to clone, openat2 to openat).
struct AllowedCall {
  uint32_t call;
  const char* why;
};
const AllowedCall kAllowedCalls[] = {
    {SYS_read, "/proc files, terminal keys, the witness's pipe, sockets"},
    {SYS_pread64, "the kept-open /proc/PID/comm files"},
    {SYS_write, "standard output and error, the terminal preview, the frame file"},
    {SYS_writev, "standard output and error through the C library"},
    {SYS_lseek, "directory streams of /proc rewound"},
    {SYS_close, "every descriptor the applet opened"},
    {SYS_getdents64, "the list of /proc/PID folders"},
#ifdef SYS_newfstatat
    {SYS_newfstatat, "stat/lstat: the frame path, /proc entries, a socket's owner"},
#endif
    {SYS_fstat, "the C library's buffered files"},
    {SYS_fcntl, "descriptor flags: non-blocking sockets, duplicates kept close-on-exec"},
    {SYS_process_vm_readv, "reads the client's memory: what the applet is for"},
#ifdef SYS_poll
    {SYS_poll, "waits for the LCD daemon's greeting and the witness's report"},
#endif
    {SYS_ppoll, "poll on architectures without it"},
    {SYS_connect, "the LCD daemon on 127.0.0.1:15550; the socket diagnostics"},
    {SYS_getsockopt, "a connection's result (SO_ERROR), a socket's family"},
    {SYS_setsockopt, "buffer sizes and TCP_NODELAY"},
    {SYS_getsockname, "the LCD daemon's connection: its far end's owner looked up"},
    {SYS_getpeername, "the LCD daemon's connection: its far end's owner looked up"},
    {SYS_sendto, "frames to the LCD daemon; socket-diagnostics requests"},
    {SYS_recvfrom, "keys from the LCD daemon, socket-diagnostics answers"},
    {SYS_recvmsg, "socket-diagnostics answers; the LCD node from its helper"},
    {SYS_uname, "the daemon's key word is the size of its unsigned long"},
    {SYS_getrandom, "names of the frame file's temporary files"},
    {SYS_getpid, "names of the frame file's temporary files; its own process"},
    {SYS_gettid, "the C library's threads"},
    {SYS_getuid, "the owner rules: its own user"},
    {SYS_geteuid, "the owner rules: its own user"},
    {SYS_getgid, "the owner rules: its own group"},
    {SYS_getegid, "the owner rules: its own group"},
    {SYS_getpgrp, "whether it is the terminal's foreground job"},
    {SYS_getpgid, "whether the game is still in its process group"},
    {SYS_kill, "stop signals passed on to the game; SIGSTOP to itself on Ctrl-Z"},
    {SYS_tgkill, "the C library's abort and raise"},
    {SYS_wait4, "the game's end and the processes it left, reaped"},
    {SYS_waitid, "the same through waitid"},
    {SYS_rt_sigaction, "the stop and terminal signals' handlers"},
    {SYS_rt_sigprocmask, "signals blocked while a handler's state is read, and in threads"},
    {SYS_rt_sigreturn, "the end of every signal handler"},
    {SYS_restart_syscall, "a sleep resumed after a stop"},
    {SYS_sigaltstack, "the C library's threads"},
    {SYS_nanosleep, "the pause between passes"},
    {SYS_clock_nanosleep, "the pause between passes"},
    {SYS_clock_gettime, "the page's clock and timeouts, where the vDSO does not answer"},
    {SYS_clock_getres, "the same"},
    {SYS_gettimeofday, "the same"},
    {SYS_capget, "the capability raised for a read and lowered after it"},
    {SYS_capset, "the capability raised for a read and lowered after it"},
    {SYS_futex, "locks of the C library"},
    {SYS_exit_group, "the applet's end"},
};

// Memory and threads of the C library, which the applet and its web view's process both need.
const AllowedCall kRuntimeCalls[] = {
    {SYS_set_robust_list, "a new thread's start in the C library"},
    {SYS_rseq, "a new thread's start in the C library"},
    {SYS_sched_yield, "locks of the C library"},
    {SYS_mmap, "memory: the allocator and thread stacks"},
    {SYS_munmap, "memory: the allocator and thread stacks"},
    {SYS_mprotect, "memory: guard pages of thread stacks, the allocator's arenas"},
    {SYS_mremap, "memory: the allocator"},
    {SYS_madvise, "memory: freed thread stacks and arenas"},
    {SYS_brk, "memory: the allocator"},
    {SYS_exit, "a thread's end"},
};

// Calls allowed only with some values of one argument (its low word), each with why.
struct AllowedValues {
  uint32_t call;
  uint32_t argument;
  std::vector<uint32_t> values;
  const char* why;
};
const AllowedValues kAllowedValues[] = {
    // No unix socket: a session's bus, a Wine server, the user's service manager listen on
    // them; user names are looked up before the filter.
    {SYS_socket, 0, {AF_INET, AF_INET6, AF_NETLINK}, "the LCD daemon; socket diagnostics"},
    // The terminal's modes and foreground job; never TIOCSTI or TIOCLINUX, which push input
    // into a terminal.
    {SYS_ioctl,
     1,
     {TCGETS, TCSETS, TCSETSW, TCSETSF, TIOCGPGRP, TIOCGWINSZ, FIONREAD, FIONBIO},
     "the terminal preview's modes and keys; isatty"},
    // Naming a thread; none that makes it dumpable, names a tracer or changes its ids.
    {SYS_prctl, 0, {PR_SET_NAME, PR_GET_NAME}, "a thread's name"},
    // Its own limits only, never another process's.
    {SYS_prlimit64, 0, {0}, "the open-file limit, read and raised at start"},
};

// Calls known to reach out of the applet: refused with EPERM. SysV shared memory reaches a
// Wine game's X11 surfaces, a link or rename puts a file of the applet's choosing in the
// place of the user's (.bashrc), socketpair only makes unix sockets.
constexpr uint32_t kRefusedCalls[] = {
    SYS_process_vm_writev,
    SYS_ptrace,
    SYS_process_madvise,
    SYS_pidfd_getfd,
    SYS_pidfd_open,
    SYS_execve,
    SYS_execveat,
    SYS_io_uring_setup,
    SYS_io_uring_enter,
    SYS_io_uring_register,
    SYS_open_by_handle_at,
    SYS_truncate,
    SYS_ftruncate,
    SYS_shmget,
    SYS_shmat,
    SYS_shmctl,
    SYS_shmdt,
    SYS_msgget,
    SYS_msgsnd,
    SYS_msgrcv,
    SYS_msgctl,
    SYS_semget,
    SYS_semop,
    SYS_semtimedop,
    SYS_semctl,
    SYS_socketpair,
    SYS_symlinkat,
    SYS_linkat,
    SYS_fchmod,
    SYS_fchmodat,
    SYS_fchown,
    SYS_fchownat,
    SYS_setuid,
    SYS_setreuid,
    SYS_setresuid,
    SYS_setfsuid,
    SYS_setgid,
    SYS_setregid,
    SYS_setresgid,
    SYS_setfsgid,
    SYS_setgroups,
    SYS_unshare,
    SYS_setns,
    SYS_mount,
    SYS_chroot,
#ifdef SYS_truncate64
    SYS_truncate64,
#endif
#ifdef SYS_creat
    SYS_creat,
#endif
#ifdef SYS_symlink
    SYS_symlink,
    SYS_link,
    SYS_chmod,
    SYS_chown,
    SYS_lchown,
#endif
};

// Only with --lcd file: the frame's temporary file is renamed over it, or removed when a write
// failed. The filter cannot read the paths.
const AllowedCall kFrameFileCalls[] = {
#ifdef SYS_rename
    {SYS_rename, "the temporary frame file over the frame file"},
    {SYS_unlink, "the temporary frame file, after a failed write"},
#endif
    {SYS_renameat, "rename where there is no rename call"},
    {SYS_renameat2, "the same"},
    {SYS_unlinkat, "unlink where there is no unlink call"},
};

// The calls that open a path, and which argument holds their flags.
struct OpenCall {
  uint32_t call;
  uint32_t flagsArgument;
};
constexpr OpenCall kOpenCalls[] = {
#ifdef SYS_open
    {SYS_open, 1},
#endif
    {SYS_openat, 2},
};

constexpr uint32_t kWritingFlags = O_WRONLY | O_RDWR | O_TRUNC;
constexpr uint32_t kNewFileFlags = O_CREAT | O_EXCL;

// The web view's process: it answers viewers on the listening socket it was given, asks the
// kernel who holds a connection's far end, and talks to the applet over its channel. Nothing
// else: no path is opened, no other process is read, signalled or started.
const AllowedCall kWebViewCalls[] = {
    {SYS_read, "the server's wake-up event"},
    {SYS_write, "the server's wake-up event"},
    {SYS_close, "ended connections"},
    {SYS_fcntl, "non-blocking connections"},
#ifdef SYS_poll
    {SYS_poll, "waits for the applet's frames"},
#endif
    {SYS_ppoll, "poll on architectures without it"},
    {SYS_epoll_create1, "the server's event loop"},
    {SYS_epoll_ctl, "the server's event loop"},
#ifdef SYS_epoll_wait
    {SYS_epoll_wait, "the server's event loop"},
#endif
    {SYS_epoll_pwait, "the server's event loop (C libraries that use it)"},
    {SYS_eventfd2, "the server wakes its own loop"},
    {SYS_accept4, "viewers' connections on the socket the applet bound"},
    {SYS_getsockopt, "a connection's state"},
    {SYS_setsockopt, "a viewer's send buffer, TCP_NODELAY"},
    {SYS_getsockname, "a connection's own end, for its owner's lookup"},
    {SYS_getpeername, "a connection's far end, for its owner's lookup"},
    {SYS_shutdown, "connections over their peer's share, and at the end"},
    {SYS_sendto, "answers to viewers; presses to the applet; socket-diagnostics requests"},
    {SYS_recvfrom, "viewers' requests; frames from the applet; socket-diagnostics answers"},
    {SYS_sendmsg, "answers to viewers"},
    {SYS_recvmsg, "socket-diagnostics answers"},
    {SYS_getpid, "the C library's threads"},
    {SYS_gettid, "the C library's threads"},
    {SYS_rt_sigaction, "the C library's threads"},
    {SYS_rt_sigprocmask, "the server's threads take no signal"},
    {SYS_rt_sigreturn, "the end of a signal handler"},
    {SYS_restart_syscall, "a wait resumed after a stop"},
    {SYS_sigaltstack, "the C library's threads"},
    {SYS_nanosleep, "the farewell's short waits"},
    {SYS_clock_nanosleep, "the farewell's short waits"},
    {SYS_clock_gettime, "timeouts, where the vDSO does not answer"},
    {SYS_clock_getres, "the same"},
    {SYS_gettimeofday, "the same"},
    {SYS_futex, "locks and condition variables between its threads"},
    {SYS_getrandom, "the C library's and the server's random numbers"},
    {SYS_exit_group, "the process's end"},
};

const AllowedValues kWebViewValues[] = {
    // A netlink socket without a capability only asks the kernel; no unix or network socket is
    // made, the listening one was given.
    {SYS_socket, 0, {AF_NETLINK}, "socket diagnostics: who holds a connection's far end"},
    // Not a terminal's: it has none of its own and pushes no input into one.
    {SYS_ioctl, 1, {FIONBIO, FIONREAD}, "non-blocking connections, bytes waiting"},
    {SYS_prctl, 0, {PR_SET_NAME, PR_GET_NAME}, "the server names its threads"},
};

// Beyond what the applet may not do: reading another process (the applet's own purpose),
// signalling one, opening any path, and the calls the applet needs for its game and files.
constexpr uint32_t kRefusedToTheView[] = {
    SYS_process_vm_readv,
    SYS_kill,
    SYS_tkill,
    SYS_rt_sigqueueinfo,
    SYS_rt_tgsigqueueinfo,
    SYS_pidfd_send_signal,
    SYS_openat,
#ifdef SYS_open
    SYS_open,
#endif
    SYS_connect,
    SYS_bind,
    SYS_listen,
    SYS_capset,
    SYS_prlimit64,
    SYS_wait4,
    SYS_waitid,
};

constexpr uint32_t Refusal(int error) {
  return SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA);
}
constexpr uint32_t kRefuse = Refusal(EPERM);
constexpr uint32_t kUnknown = Refusal(ENOSYS);

// The arguments' low words: flags are an int, the kernel ignores the rest. All three
// architectures are little-endian.
uint32_t ArgumentOffset(uint32_t index) {
  return static_cast<uint32_t>(offsetof(seccomp_data, args) + index * sizeof(uint64_t));
}

sock_filter Load(uint32_t offset) { return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset); }
sock_filter Return(uint32_t action) { return BPF_STMT(BPF_RET | BPF_K, action); }
sock_filter KeepBits(uint32_t mask) { return BPF_STMT(BPF_ALU | BPF_AND | BPF_K, mask); }
// Jumps forward: to the next instruction plus the offset given for each outcome.
sock_filter IfEqual(uint32_t value, uint8_t skipWhenEqual, uint8_t skipOtherwise) {
  return BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, skipWhenEqual, skipOtherwise);
}
sock_filter IfAtLeast(uint32_t value, uint8_t skipWhenTrue, uint8_t skipOtherwise) {
  return BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, value, skipWhenTrue, skipOtherwise);
}
sock_filter IfAnyBit(uint32_t mask, uint8_t skipWhenTrue, uint8_t skipOtherwise) {
  return BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, mask, skipWhenTrue, skipOtherwise);
}
sock_filter Skip(uint32_t count) { return BPF_JUMP(BPF_JMP | BPF_JA, count, 0, 0); }

using FilterProgram = std::vector<sock_filter>;

// The call's number, refused outright for another architecture or a foreign table.
void CheckArchitecture(FilterProgram& program) {
  program.push_back(Load(offsetof(seccomp_data, arch)));
  program.push_back(IfEqual(kNativeArch, 1, 0));
  program.push_back(Return(kRefuse));
  program.push_back(Load(offsetof(seccomp_data, nr)));
  program.push_back(kForeignCallBit ? IfAtLeast(kForeignCallBit, 0, 1) : Skip(1));
  program.push_back(Return(kRefuse));
}

void Answer(FilterProgram& program, uint32_t call, uint32_t action) {
  program.push_back(IfEqual(call, 0, 1));
  program.push_back(Return(action));
}

// A block entered for one call that always returns, so the call's number is still loaded
// for the checks after it. The block is made by the given function.
template <typename MakeBlock>
void ForCall(FilterProgram& program, uint32_t call, MakeBlock makeBlock) {
  const size_t jump = program.size();
  program.push_back(IfEqual(call, 0, 0));
  makeBlock();
  program[jump].jf = static_cast<uint8_t>(program.size() - jump - 1);
}

void AllowOnlyValues(FilterProgram& program, const AllowedValues& rule) {
  ForCall(program, rule.call, [&] {
    program.push_back(Load(ArgumentOffset(rule.argument)));
    for (const uint32_t value : rule.values) Answer(program, value, SECCOMP_RET_ALLOW);
    program.push_back(Return(kRefuse));
  });
}

// Opening for writing (or truncating) only what the same call creates, where new files are
// allowed at all: an existing file, /proc/PID/mem among them, is never opened so.
void CheckOpenFlags(FilterProgram& program, const OpenCall& open, NewFiles newFiles) {
  ForCall(program, open.call, [&] {
    program.push_back(Load(ArgumentOffset(open.flagsArgument)));
    program.push_back(IfAnyBit(kWritingFlags, 0, 3));
    program.push_back(KeepBits(kNewFileFlags));
    // Where new files are refused, a value the masked flags never equal.
    program.push_back(IfEqual(newFiles == NewFiles::kAllowed ? kNewFileFlags : ~0u, 1, 0));
    program.push_back(Return(kRefuse));
    program.push_back(Return(SECCOMP_RET_ALLOW));
  });
}

// Threads only (CLONE_THREAD): no new process, no new namespace.
void AllowThreadsOnly(FilterProgram& program) {
  ForCall(program, SYS_clone, [&] {
    program.push_back(Load(ArgumentOffset(0)));
    program.push_back(IfAnyBit(CLONE_THREAD, 0, 1));
    program.push_back(Return(SECCOMP_RET_ALLOW));
    program.push_back(Return(kRefuse));
  });
}

FilterProgram MakeFilterProgram(NewFiles newFiles) {
  FilterProgram program;
  CheckArchitecture(program);
  for (const uint32_t call : kRefusedCalls) Answer(program, call, kRefuse);
  // Their arguments sit in structures the filter cannot read.
  Answer(program, SYS_openat2, kUnknown);
  Answer(program, SYS_clone3, kUnknown);
  for (const OpenCall& open : kOpenCalls) CheckOpenFlags(program, open, newFiles);
  AllowThreadsOnly(program);
  for (const AllowedValues& rule : kAllowedValues) AllowOnlyValues(program, rule);
  const uint32_t frameFileAction = newFiles == NewFiles::kAllowed ? SECCOMP_RET_ALLOW : kRefuse;
  for (const AllowedCall& allowed : kFrameFileCalls) Answer(program, allowed.call, frameFileAction);
  for (const AllowedCall& allowed : kAllowedCalls) Answer(program, allowed.call, SECCOMP_RET_ALLOW);
  for (const AllowedCall& allowed : kRuntimeCalls) Answer(program, allowed.call, SECCOMP_RET_ALLOW);
  program.push_back(Return(kUnknown));
  return program;
}

// The web view's process: what reaches out of the applet's filter, and every path, refused; a
// signal only to a thread of its own.
FilterProgram MakeWebViewProgram() {
  FilterProgram program;
  CheckArchitecture(program);
  for (const uint32_t call : kRefusedCalls) Answer(program, call, kRefuse);
  for (const uint32_t call : kRefusedToTheView) Answer(program, call, kRefuse);
  Answer(program, SYS_openat2, kRefuse);
  Answer(program, SYS_clone3, kUnknown);
  AllowThreadsOnly(program);
  for (const AllowedValues& rule : kWebViewValues) AllowOnlyValues(program, rule);
  AllowOnlyValues(program, {SYS_tgkill, 0, {static_cast<uint32_t>(getpid())}, "its own threads"});
  for (const AllowedCall& allowed : kWebViewCalls) Answer(program, allowed.call, SECCOMP_RET_ALLOW);
  for (const AllowedCall& allowed : kRuntimeCalls) Answer(program, allowed.call, SECCOMP_RET_ALLOW);
  program.push_back(Return(kUnknown));
  return program;
}

Status Install(FilterProgram program) {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return Error{errno, std::string("cannot set no_new_privs: ") + std::strerror(errno)};
  }
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  // Threads already running get it too.
  if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) != 0) {
    return Error{errno,
                 std::string("cannot install the system-call filter: ") + std::strerror(errno)};
  }
  return {};
}

}  // namespace

Status InstallSyscallFilter(NewFiles newFiles) { return Install(MakeFilterProgram(newFiles)); }

Status InstallWebViewSyscallFilter() { return Install(MakeWebViewProgram()); }

}  // namespace qvo
