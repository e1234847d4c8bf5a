/* The demonstration host: opens a session on the demonstration knowledge
 * base, shows what the engine is, and closes it again. */
#include <stdio.h>

#include "tarvex82.h"

int main(int argc, char **argv) {
  const char *kb = argc > 1 ? argv[1] : TARVEX_DEMO_KB;
  char version[65];
  int number = zx_version_get(version);
  printf("%s (interface %d.%d)\n", version, number >> 8, number & 0xff);

  zx_session_info_ *session = NULL;
  int rc = zx_init(&session, kb);
  if (rc < 0) {
    fprintf(stderr, "zx_init failed: %d\n", rc);
    return 1;
  }
  printf("options word: 0x%x\n", zx_options_get(session));
  char path[4096];
  if (zx_path_get(session, path, sizeof path) == 0) printf("search path: %s\n", path);
  zx_close(session);
  return 0;
}
