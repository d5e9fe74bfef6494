/* Key-to-pixel latency of a window: presses a key through XTest and polls a
 * region of the screen with XShmGetImage until its pixels change, then
 * releases the key. Alternates two keys (so a figure walks back and forth),
 * waits a random 100 to 180 ms between presses so that the presses fall at
 * every phase of the game's passes, and prints each latency and the median
 * and 95th percentile in milliseconds.
 *
 *   key_latency PRESSES X Y W H KEY_A KEY_B      (region in root coordinates)
 *   cc -O2 key_latency.c -lX11 -lXext -lXtst -o key_latency
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

static double nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static int cmp(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
    if (argc != 8) {
        fprintf(stderr, "usage: key_latency PRESSES X Y W H KEY_A KEY_B\n");
        return 2;
    }
    int presses = atoi(argv[1]), x = atoi(argv[2]), y = atoi(argv[3]);
    int w = atoi(argv[4]), h = atoi(argv[5]);
    Display* d = XOpenDisplay(NULL);
    if (!d || !XShmQueryExtension(d)) return 2;
    int ev, er, maj, min;
    if (!XTestQueryExtension(d, &ev, &er, &maj, &min)) return 2;
    KeyCode keys[2] = {XKeysymToKeycode(d, XStringToKeysym(argv[6])),
                       XKeysymToKeycode(d, XStringToKeysym(argv[7]))};
    Window root = DefaultRootWindow(d);
    XShmSegmentInfo shm;
    XImage* img = XShmCreateImage(d, DefaultVisual(d, DefaultScreen(d)),
                                  DefaultDepth(d, DefaultScreen(d)), ZPixmap, NULL, &shm, w, h);
    shm.shmid = shmget(IPC_PRIVATE, img->bytes_per_line * img->height, IPC_CREAT | 0600);
    shm.shmaddr = img->data = shmat(shm.shmid, NULL, 0);
    shm.readOnly = False;
    XShmAttach(d, &shm);
    XSync(d, False);
    shmctl(shm.shmid, IPC_RMID, NULL);
    size_t size = (size_t)img->bytes_per_line * img->height;
    char* base = malloc(size);
    double* lat = calloc(presses, sizeof *lat);
    int got = 0, missed = 0;
    srand(12345);
    while (got < presses && missed < presses) {
        usleep((100 + rand() % 80) * 1000);
        /* A still region first: two grabs 30 ms apart that agree. */
        for (int tries = 0; tries < 50; ++tries) {
            XShmGetImage(d, root, img, x, y, AllPlanes);
            memcpy(base, img->data, size);
            usleep(30000);
            XShmGetImage(d, root, img, x, y, AllPlanes);
            if (memcmp(base, img->data, size) == 0) break;
        }
        KeyCode k = keys[got % 2];
        XTestFakeKeyEvent(d, k, True, 0);
        XFlush(d);
        double t0 = nowMs(), t1 = -1;
        while (nowMs() - t0 < 500) {
            XShmGetImage(d, root, img, x, y, AllPlanes);
            if (memcmp(base, img->data, size) != 0) {
                t1 = nowMs();
                break;
            }
        }
        XTestFakeKeyEvent(d, k, False, 0);
        XFlush(d);
        if (t1 < 0) {
            ++missed;
            continue;
        }
        lat[got++] = t1 - t0;
        printf("press %d: %.1f ms\n", got, t1 - t0);
    }
    if (got == 0) {
        printf("no press changed the region\n");
        return 1;
    }
    qsort(lat, got, sizeof *lat, cmp);
    double median = got % 2 ? lat[got / 2] : (lat[got / 2 - 1] + lat[got / 2]) / 2;
    int p95 = (int)(0.95 * (got - 1) + 0.5);
    printf("latency: %d presses (%d without a change), median %.1f ms, p95 %.1f ms, min %.1f, max %.1f\n",
           got, missed, median, lat[p95], lat[0], lat[got - 1]);
    XShmDetach(d, &shm);
    XCloseDisplay(d);
    return 0;
}
