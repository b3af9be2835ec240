// Entry point of the klastor command-line tool.
#include "app/Cli.h"

int main(int argc, char** argv) { return app::RunCli(argc, argv); }
