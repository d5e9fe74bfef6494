/* Starts a program and reports, in milliseconds from the exec, when its
 * 640 x 480 window first shows a pixel that is not black. Used by
 * measure_process.sh; built by it with the system C compiler.
 *
 *   first_frame TIMEOUT_MS PROGRAM [ARGS...]
 *
 * Prints "PID MS" (MS is -1 on time-out) and leaves the program running, its
 * standard output sent to /dev/null. */
#include <X11/Xlib.h>
#include <fcntl.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static int ignoreErrors(Display* d, XErrorEvent* e) { (void)d; (void)e; return 0; }

/* The first viewable 640 x 480 window under the root, or 0. */
static Window findWindow(Display* d) {
    Window root = DefaultRootWindow(d), parent, *children = NULL, found = 0;
    unsigned int n = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
    for (unsigned int i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
            a.width == 640 && a.height == 480)
            found = children[i];
    }
    if (children) XFree(children);
    return found;
}

static int showsSomething(Display* d, Window w) {
    XImage* img = XGetImage(d, w, 0, 0, 640, 480, AllPlanes, ZPixmap);
    if (!img) return 0;
    int lit = 0;
    for (int y = 0; y < 480 && !lit; y += 2)
        for (int x = 0; x < 640; x += 2)
            if (XGetPixel(img, x, y) & 0xFFFFFF) { lit = 1; break; }
    XDestroyImage(img);
    return lit;
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    double timeout = atof(argv[1]);
    Display* d = XOpenDisplay(NULL);
    if (!d) return 2;
    XSetErrorHandler(ignoreErrors);
    /* A window left by an earlier run must be gone before this one starts. */
    for (int i = 0; i < 2000 && findWindow(d); ++i) usleep(1000);
    fflush(stdout);
    double start = nowMs();
    pid_t pid = fork();
    if (pid == 0) {
        int quiet = open("/dev/null", O_WRONLY);  /* the game's own lines stay out of the report */
        if (quiet >= 0) dup2(quiet, 1);
        execv(argv[2], argv + 2);
        _exit(127);
    }
    double shown = -1;
    while (nowMs() - start < timeout) {
        Window w = findWindow(d);
        if (w && showsSomething(d, w)) { shown = nowMs() - start; break; }
        usleep(500);
    }
    printf("%d %.1f\n", (int)pid, shown);
    return 0;
}
