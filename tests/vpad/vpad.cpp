// Virtual gamepads for the end-to-end tests, preloaded into the real game
// (LD_PRELOAD). The display library underneath SDL 1.2 is SDL 2, which can
// attach virtual pads; they have to exist before the game starts its
// joystick subsystem, so this library attaches them from its own
// SDL_InitSubSystem, then hands over to the real one.
//
//   VORTELING_VPADS=n         pads attached at start (0 to 4)
//   VORTELING_VPAD_FIFO=path  a named pipe the test writes commands into,
//                             one a line, carried out on the game's own thread
//                             whenever it polls its events:
//     button P B V   hat P H V   axis P A V   attach   detach P
//   P counts the virtual pads in the order they were attached.
#include <SDL/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned SDL2_INIT_JOYSTICK = 0x200;
constexpr int SDL2_JOYSTICK_TYPE_GAMECONTROLLER = 1;

struct Sdl2 {
    int (*initSubSystem)(Uint32);
    int (*attachVirtual)(int, int, int, int);
    int (*detachVirtual)(int);
    void* (*open)(int);
    void (*close)(void*);
    int (*instanceId)(void*);
    int (*deviceInstanceId)(int);
    int (*count)();
    int (*setButton)(void*, int, Uint8);
    int (*setAxis)(void*, int, Sint16);
    int (*setHat)(void*, int, Uint8);
};

Sdl2 sdl2;
bool ready = false;
std::vector<void*> pads;  // SDL 2 joysticks, nullptr once detached
int fifo = -1;
std::string pending;

template <typename F>
void load(void* lib, F& fn, const char* name) {
    fn = reinterpret_cast<F>(dlsym(lib, name));
    if (!fn) std::fprintf(stderr, "vpad: no %s\n", name);
}

bool setUp() {
    void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!lib) {
        std::fprintf(stderr, "vpad: SDL 2 is not loaded\n");
        return false;
    }
    load(lib, sdl2.initSubSystem, "SDL_InitSubSystem");
    load(lib, sdl2.attachVirtual, "SDL_JoystickAttachVirtual");
    load(lib, sdl2.detachVirtual, "SDL_JoystickDetachVirtual");
    load(lib, sdl2.open, "SDL_JoystickOpen");
    load(lib, sdl2.close, "SDL_JoystickClose");
    load(lib, sdl2.instanceId, "SDL_JoystickInstanceID");
    load(lib, sdl2.deviceInstanceId, "SDL_JoystickGetDeviceInstanceID");
    load(lib, sdl2.count, "SDL_NumJoysticks");
    load(lib, sdl2.setButton, "SDL_JoystickSetVirtualButton");
    load(lib, sdl2.setAxis, "SDL_JoystickSetVirtualAxis");
    load(lib, sdl2.setHat, "SDL_JoystickSetVirtualHat");
    // Its own hold on SDL 2's joysticks keeps the virtual pads alive while
    // the game stops and starts its joystick subsystem.
    return sdl2.initSubSystem(SDL2_INIT_JOYSTICK) == 0;
}

void attach() {
    const int index = sdl2.attachVirtual(SDL2_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 1);
    pads.push_back(index >= 0 ? sdl2.open(index) : nullptr);
}

void detach(size_t pad) {
    if (pad >= pads.size() || !pads[pad]) return;
    const int id = sdl2.instanceId(pads[pad]);
    sdl2.close(pads[pad]);
    pads[pad] = nullptr;
    for (int i = 0; i < sdl2.count(); ++i)
        if (sdl2.deviceInstanceId(i) == id) sdl2.detachVirtual(i);
}

void command(const char* line) {
    char what[16] = "";
    int p = 0, n = 0, v = 0;
    const int got = std::sscanf(line, "%15s %d %d %d", what, &p, &n, &v);
    if (got < 1) return;
    if (!std::strcmp(what, "attach")) return attach();
    if (!std::strcmp(what, "detach") && got >= 2) return detach(static_cast<size_t>(p));
    if (got < 4 || p < 0 || static_cast<size_t>(p) >= pads.size() || !pads[p]) return;
    if (!std::strcmp(what, "button")) sdl2.setButton(pads[p], n, static_cast<Uint8>(v));
    if (!std::strcmp(what, "axis")) sdl2.setAxis(pads[p], n, static_cast<Sint16>(v));
    if (!std::strcmp(what, "hat")) sdl2.setHat(pads[p], n, static_cast<Uint8>(v));
}

void readCommands() {
    if (fifo < 0) return;
    char buf[512];
    ssize_t n;
    while ((n = read(fifo, buf, sizeof buf)) > 0) pending.append(buf, static_cast<size_t>(n));
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
        command(pending.substr(0, end).c_str());
        pending.erase(0, end + 1);
    }
}

}  // namespace

extern "C" int SDL_InitSubSystem(Uint32 flags) {
    using Real = int (*)(Uint32);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_InitSubSystem"));
    if ((flags & SDL_INIT_JOYSTICK) && !ready && setUp()) {
        ready = true;
        const char* count = std::getenv("VORTELING_VPADS");
        for (int i = 0, n = count ? std::atoi(count) : 0; i < n && i < 4; ++i) attach();
        if (const char* path = std::getenv("VORTELING_VPAD_FIFO")) fifo = open(path, O_RDONLY | O_NONBLOCK);
    }
    return real(flags);
}

extern "C" int SDL_PollEvent(SDL_Event* event) {
    using Real = int (*)(SDL_Event*);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
    if (ready) readCommands();
    return real(event);
}
