// "quvo-cli build": turns a source folder into a collection.
#pragma once

// argv[0] is "build". Returns the process exit code (0 success, 2 usage, 1 failure).
int RunBuildCommand(int argc, char** argv);
