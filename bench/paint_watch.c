/*
 * Watches what an X window shows, for bench/startup-bench.mjs: every few
 * milliseconds it reads the window's pixels and, whenever the number of dark
 * pixels (text on a light page) changes, prints the wall-clock time in
 * milliseconds since the epoch and the new count. It ends when its standard
 * input closes or the window goes away.
 *
 *   paint_watch WINDOW_ID
 */
#include "x_watch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>

static int ignore_errors(Display *display, XErrorEvent *event)
{
    (void)display;
    (void)event;
    return 0;
}

static long dark_pixels(XImage *image)
{
    long dark = 0;
    for (int y = 0; y < image->height; y++) {
        for (int x = 0; x < image->width; x++) {
            unsigned long pixel = XGetPixel(image, x, y);
            unsigned red = (pixel >> 16) & 0xff, green = (pixel >> 8) & 0xff, blue = pixel & 0xff;
            if (red * 299 + green * 587 + blue * 114 < 110 * 1000)
                dark++;
        }
    }
    return dark;
}

int main(int argc, char **argv)
{
    Window window;
    Display *display = open_watched(argc, argv, "paint_watch", &window);
    XSetErrorHandler(ignore_errors);
    long last = -1;
    struct pollfd input = { .fd = 0, .events = POLLIN };
    for (;;) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes))
            break;
        if (attributes.map_state == IsViewable) {
            XImage *image = XGetImage(display, window, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height, AllPlanes, ZPixmap);
            if (image) {
                long dark = dark_pixels(image);
                XDestroyImage(image);
                if (dark != last) {
                    printf("%.1f %ld\n", now_ms(), dark);
                    fflush(stdout);
                    last = dark;
                }
            }
        }
        if (poll(&input, 1, 4) > 0)
            break;
    }
    XCloseDisplay(display);
    return 0;
}
