// The commands of quvo-cli. Each takes its arguments with argv[0] its own
// name and returns the exit code.
#pragma once

int RunSearch(int argc, char** argv);
int RunRender(int argc, char** argv);
int RunPage(int argc, char** argv);
int RunEntry(int argc, char** argv);
int RunCatalog(int argc, char** argv);
