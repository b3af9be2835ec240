// Entry point of the klastor command-line tool.
#include "app/Cli.h"
#include "app/SignalCleanup.h"

int main(int argc, char** argv) {
  // Before any output file is opened, so that none is left half-written by Ctrl-C.
  app::InstallSignalCleanup();
  return app::RunCli(argc, argv);
}
