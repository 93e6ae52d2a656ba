// Program entry.
#include <cstdio>

int main(int argc, char** argv) {
    (void)argv;
    if (argc < 2) {
        std::printf("Usage: quorvane FILE.gif\n"
                    "Converts an animated GIF file into an SWF movie beside it.\n");
        return 0;
    }
    std::fprintf(stderr, "quorvane: conversion is not available in this build yet\n");
    return 1;
}
