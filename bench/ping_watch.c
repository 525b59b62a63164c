/*
 * Measures how long a window's main loop leaves it unanswered, for
 * bench/big-folder-bench.mjs: every 10 ms it sends the window the window
 * manager's ping (_NET_WM_PING) and waits for the answer, which GTK gives
 * from its main loop. Each line it prints is the wall-clock time in
 * milliseconds since the epoch and the longest ping round trip so far. It
 * ends when its standard input closes or the window goes away. Run it with
 * no window manager (Xvfb): it takes the root window's redirect to hear the
 * answers.
 *
 *   ping_watch WINDOW_ID
 */
#include "x_watch.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <time.h>

static int window_gone = 0;

static int note_errors(Display *display, XErrorEvent *event)
{
    (void)display;
    if (event->error_code == BadWindow)
        window_gone = 1;
    return 0;
}

int main(int argc, char **argv)
{
    Window window;
    Display *display = open_watched(argc, argv, "ping_watch", &window);
    XSetErrorHandler(note_errors);
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    double longest = 0;
    unsigned long serial = 1;
    struct pollfd input = { .fd = 0, .events = POLLIN };
    while (!window_gone) {
        XEvent event = { 0 };
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)ping;
        event.xclient.data.l[1] = (long)serial;
        event.xclient.data.l[2] = (long)window;
        double sent = now_ms();
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        int answered = 0;
        while (!answered && !window_gone) {
            if (poll(&input, 1, 0) > 0)
                return 0;
            while (XPending(display)) {
                XEvent reply;
                XNextEvent(display, &reply);
                if (reply.type == ClientMessage && (Atom)reply.xclient.data.l[0] == ping && (unsigned long)reply.xclient.data.l[1] == serial)
                    answered = 1;
            }
            if (!answered) {
                struct pollfd x = { .fd = ConnectionNumber(display), .events = POLLIN };
                poll(&x, 1, 5);
            }
        }
        double took = now_ms() - sent;
        if (took > longest) {
            longest = took;
            printf("%.0f %.0f\n", now_ms(), longest);
            fflush(stdout);
        }
        ++serial;
        struct timespec pause = { 0, 10 * 1000 * 1000 };
        nanosleep(&pause, NULL);
    }
    return 0;
}
