/*
 * Hands the command line to runGame, whose result becomes the exit status.
 */
#include "shell/loop.h"

int main(int argc, char** argv) {
    return runGame(argc, argv);
}
