/*
 * What the window watchers of the desktop benches share: taking the one
 * WINDOW_ID argument with the X display, and the wall clock their lines are
 * timed on, the one the benches read with performance.timeOrigin + now().
 */
#ifndef BRIN_BENCH_X_WATCH_H
#define BRIN_BENCH_X_WATCH_H

#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* Milliseconds since the epoch. */
static double now_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
}

/*
 * Opens the X display for the watcher `name` and reads the window to watch
 * from its one argument; on a wrong call or with no display it says so and
 * exits.
 */
static Display *open_watched(int argc, char **argv, const char *name, Window *window)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s WINDOW_ID\n", name);
        exit(2);
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "%s: no X display\n", name);
        exit(1);
    }
    *window = (Window)strtoul(argv[1], NULL, 0);
    return display;
}

#endif
