/* The pace of the emulated PC, for choosing which real-time cases it can keep up with: round
 * trips of one byte between two processes through pipes (what a request to Wine's server costs:
 * a write, a switch to the server and back), counted over one second in PAIRS pairs of
 * processes at once, so that a PC whose CPUs are shared with other work shows it. Built
 * natively by scripts/x86-emulated.sh and run in the guest, where it needs no Wine prefix.
 *   guest-pace [PAIRS]   prints "round_trips=N", the sum over the pairs (4 by default) */
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* One pair for a second: its round trips, or -1. */
static long Pair(void) {
    int there[2], back[2];
    if (pipe(there) != 0 || pipe(back) != 0) return -1;
    pid_t echo = fork();
    if (echo < 0) return -1;
    char c = 1;
    if (echo == 0) {
        while (read(there[0], &c, 1) == 1 && c) {
            if (write(back[1], &c, 1) != 1) break;
        }
        _exit(0);
    }
    long trips = 0;
    const double start = Now();
    while (Now() - start < 1.0 && write(there[1], &c, 1) == 1 && read(back[0], &c, 1) == 1) ++trips;
    c = 0;
    if (write(there[1], &c, 1) != 1) trips = -1;
    waitpid(echo, NULL, 0);
    return trips;
}

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? atoi(argv[1]) : 4;
    int results[2];
    if (pairs < 1 || pipe(results) != 0) return 2;
    for (int i = 0; i < pairs; ++i) {
        if (fork() == 0) {
            long trips = Pair();
            _exit(write(results[1], &trips, sizeof trips) == sizeof trips ? 0 : 1);
        }
    }
    long total = 0;
    for (int i = 0; i < pairs; ++i) {
        long trips = -1;
        if (read(results[0], &trips, sizeof trips) != sizeof trips || trips < 0) return 1;
        total += trips;
    }
    while (wait(NULL) > 0) {
    }
    printf("round_trips=%ld\n", total);
    return 0;
}
