// Orvelle: watches the TLS certificates of a list of servers.

#include "ui/app_startup.h"
#include "ui/test_hooks.h"

int main(int argc, char** argv) {
  orvelle::MarkProgramStart();
  return orvelle::RunOrvelle(argc, argv);
}
