/* Sleeps for the number of seconds given, then says so: a program that is
 * still running when another run in the same wine prefix ends. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: sleeper SECONDS\n");
    return 2;
  }
  Sleep((DWORD)atoi(argv[1]) * 1000u);
  printf("slept %s s\n", argv[1]);
  return 0;
}
