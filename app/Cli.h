// The command line of the klastor tool: subcommands, options, exit codes.
#pragma once

namespace app {

// Parses the arguments, runs the command and returns the process exit code
// (ExitCodes.h); failures are reported as one line on standard error.
int RunCli(int argc, char** argv);

}  // namespace app
