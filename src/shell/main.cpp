/*
 * Hands the whole run to runGame and exits with its result.
 */
#include "shell/loop.h"

int main(int, char**) {
    return runGame();
}
