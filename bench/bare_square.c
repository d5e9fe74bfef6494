/* The floor of presentation through the display library: a bare SDL 1.2
 * program that moves one 32 x 32 square across a 640 x 480 window and hands
 * the display only the square's old and new place, every 20 ms, on the same
 * software presentation path the game asks for. Runs until killed.
 *
 *   cc -O2 bare_square.c $(pkg-config --cflags --libs sdl) -o bare_square
 */
#include <SDL/SDL.h>
#include <stdlib.h>

int main(void) {
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Surface* screen = SDL_SetVideoMode(640, 480, 32, SDL_DOUBLEBUF | SDL_ANYFORMAT);
    if (!screen) return 1;
    SDL_FillRect(screen, NULL, 0);
    SDL_UpdateRect(screen, 0, 0, 0, 0);
    Uint32 deadline = SDL_GetTicks();
    int x = 0;
    int running = 1;
    while (running) {
        SDL_Rect old = {(Sint16)x, 224, 32, 32};
        SDL_FillRect(screen, &old, 0);
        x = (x + 1) % (640 - 32);
        SDL_Rect now = {(Sint16)x, 224, 32, 32};
        SDL_FillRect(screen, &now, SDL_MapRGB(screen->format, 255, 200, 0));
        SDL_Rect both[2] = {old, now};
        SDL_UpdateRects(screen, 2, both);
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) running = 0;
        deadline += 20;
        Sint32 left = (Sint32)(deadline - SDL_GetTicks());
        if (left > 0)
            SDL_Delay((Uint32)left);
        else
            deadline = SDL_GetTicks();
    }
    SDL_Quit();
    return 0;
}
