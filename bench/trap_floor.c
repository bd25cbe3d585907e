/* The floor for bench/fast.sh: `out` instructions that fault and are stepped over by the
 * smallest handler there can be, so that its wall time is what the port trap alone costs (the
 * fault, the signal's delivery and return), without any emulation or any record sent.
 *
 *   trap_floor N                 N trapped instructions
 *   trap_floor --per-line K      reads standard input as lcdtext reads its feed (one line at a
 *                                time, unbuffered: one read(2) a byte), K instructions a line
 *
 * The second is lcdtext's own work on a feed with each of its port instructions a bare trap:
 * what a run under the emulator would cost if the emulator cost nothing but the trap.
 *
 * It gives up every port right before the first instruction, so on any machine, as root too,
 * each `out` faults instead of reaching a port; it ends at once if that cannot be made sure.
 * The port is 0x80, the POST port that the kernel itself writes to as a delay. */
#define _GNU_SOURCE
#include <errno.h>
#include <linux/capability.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__x86_64__)
#define INSTRUCTION_POINTER REG_RIP
#elif defined(__i386__)
#define INSTRUCTION_POINTER REG_EIP
#else
#error "port instructions exist on x86 only"
#endif

static volatile long G_trapped = 0;

static void StepOver(int signal, siginfo_t* info, void* context) {
  (void)signal;
  if (info->si_code != SI_KERNEL) abort(); /* not the protection fault of a port instruction */
  ((ucontext_t*)context)->uc_mcontext.gregs[INSTRUCTION_POINTER] += 2; /* out imm8,al: 0xE6 0x80 */
  ++G_trapped;
}

/* Without CAP_SYS_RAWIO nothing can grant port rights again; a kernel without port rights
 * (ENOSYS) has none to give up. The capability goes in the steps of the project's one helper
 * (DropCapability, sim/capability/capability.h), written again here because that helper is
 * C++: the floor stays the smallest program there is, one C file that bench/fast.sh builds
 * with the C compiler ($CC) alone, and no C++ runtime is loaded into the runs it times. */
static int RenouncePortRights(void) {
  if (syscall(SYS_ioperm, 0UL, 0x10000UL, 0) != 0 && errno != ENOSYS) return 0;
  if (syscall(SYS_iopl, 0) != 0 && errno != ENOSYS) return 0;
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  prctl(PR_CAPBSET_DROP, CAP_SYS_RAWIO, 0, 0, 0); /* allowed only with CAP_SETPCAP */
  struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  struct __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {{0}};
  if (syscall(SYS_capget, &header, sets) != 0) return 0;
  sets[CAP_TO_INDEX(CAP_SYS_RAWIO)].effective &= ~CAP_TO_MASK(CAP_SYS_RAWIO);
  sets[CAP_TO_INDEX(CAP_SYS_RAWIO)].permitted &= ~CAP_TO_MASK(CAP_SYS_RAWIO);
  sets[CAP_TO_INDEX(CAP_SYS_RAWIO)].inheritable &= ~CAP_TO_MASK(CAP_SYS_RAWIO);
  if (syscall(SYS_capset, &header, sets) != 0) return 0;
  if (syscall(SYS_capget, &header, sets) != 0) return 0;
  const struct __user_cap_data_struct* word = &sets[CAP_TO_INDEX(CAP_SYS_RAWIO)];
  if (((word->effective | word->permitted | word->inheritable) & CAP_TO_MASK(CAP_SYS_RAWIO)) != 0)
    return 0;
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, CAP_SYS_RAWIO, 0, 0) == 1) return 0;
  return prctl(PR_CAPBSET_READ, CAP_SYS_RAWIO, 0, 0, 0) != 1 ||
         prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1;
}

static void Trap(long count) {
  for (long i = 0; i < count; ++i)
    __asm__ volatile("outb %%al, $0x80" : : "a"(0));
}

int main(int argc, char** argv) {
  int perLine = argc > 2 && strcmp(argv[1], "--per-line") == 0;
  long count = argc > 1 ? strtol(argv[perLine ? 2 : 1], NULL, 10) : 0;
  if (!RenouncePortRights()) {
    fputs("trap_floor: cannot give up port rights; not running\n", stderr);
    return 1;
  }
  struct sigaction trap = {0};
  trap.sa_sigaction = StepOver;
  trap.sa_flags = SA_SIGINFO;
  sigemptyset(&trap.sa_mask);
  sigaction(SIGSEGV, &trap, NULL);
  long expected = count;
  if (perLine) {
    static char line[1024]; /* lcdtext's line buffer */
    setvbuf(stdin, NULL, _IONBF, 0);
    for (expected = 0; fgets(line, sizeof line, stdin) != NULL; expected += count)
      Trap(count);
  } else {
    Trap(count);
  }
  if (G_trapped != expected) {
    fprintf(stderr, "trap_floor: %ld of %ld instructions trapped\n", G_trapped, expected);
    return 1;
  }
  return 0;
}
