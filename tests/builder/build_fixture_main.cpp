// Builds the fixture collection when quvo-cli is not part of the build.
#include "tools/builder/buildcommand.h"

int main(int argc, char** argv) {
    return RunBuildCommand(argc - 1, argv + 1);
}
