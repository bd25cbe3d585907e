/* The bare reference for bench/pace.sh: N sleeps of 20,000 us, the driver's wait, and nothing
 * else, so that its wall time is what the machine's sleeps alone cost. */
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  long count = argc > 1 ? strtol(argv[1], NULL, 10) : 0;
  for (long i = 0; i < count; ++i)
    usleep(20000);
  return 0;
}
