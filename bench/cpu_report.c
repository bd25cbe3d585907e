/* Preloaded into lcdtext by bench/pace.sh: when lcdtext ends, writes the CPU time it used,
 * "<user seconds> <system seconds>", to the file PACE_CPU_REPORT names. Other programs that
 * inherit the preload (lcdtext-sim) write nothing. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

static double Seconds(struct timeval t) { return (double)t.tv_sec + (double)t.tv_usec / 1e6; }

__attribute__((destructor)) static void ReportCpu(void) {
  const char* path = getenv("PACE_CPU_REPORT");
  if (path == NULL || strcmp(program_invocation_short_name, "lcdtext") != 0) return;
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) return;
  FILE* report = fopen(path, "w");
  if (report == NULL) return;
  fprintf(report, "%.6f %.6f\n", Seconds(usage.ru_utime), Seconds(usage.ru_stime));
  fclose(report);
}
