// The time of day as this test program sees it through gettimeofday: the
// system's, moved by a step that a test sets, as when NTP or the user sets
// the clock. Only this process sees the step; the system's clock is left
// alone.
#ifndef TARVIC_WALLCLOCK_H
#define TARVIC_WALLCLOCK_H

#ifdef __cplusplus
extern "C" {
#endif

// Moves the time of day by `seconds` (negative: back) from now on.
void wallclockStep(long long seconds);
// Back to the system's time of day.
void wallclockReset(void);

#ifdef __cplusplus
}
#endif

#endif
