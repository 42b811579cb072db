// The application's first steps after a start, as a program of its own so
// a test can kill it anywhere: the store is read (settling any swap a crash
// cut short) and the file to load is looked up, which swaps a verified
// download in. Prints the lookup's code and path. With KILL_AT the program
// is killed before that call of the preloaded crash injector (KillAtCall.c).
//
//   halyard_swap_child WORKDIR/ NAME [KILL_AT]

#include <stdio.h>
#include <stdlib.h>

#include "LoadConfig.h"
#include "LocalInfo.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  if (argc == 4) setenv("KILL_AT_CALL", argv[3], 1);
  LocalInfo info;
  info.appVersionName = "1.0";
  info.appVersionBuild = 7;
  LoadConfig* store = LoadConfig::CreateInstance();
  int ret = store->InitLoadConfig(argv[1], &info);
  if (ret != 0) {
    printf("init %d\n", ret);
    return 1;
  }
  char out[256] = {0};
  ret = store->CheckFileIsUpdate(argv[2], out);
  printf("%d %s\n", ret, out);
  LoadConfig::ReleaseInstance();
  return 0;
}
