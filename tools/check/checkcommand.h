// "quvo-cli check": verifies a whole collection before it is shipped.
#pragma once

// argv[0] is "check"; options --data DIR, --mask HEX, --quiet. Prints one line
// "FILE:OFFSET: problem" per problem on stdout. Returns 0 when the collection
// is sound, 1 when any problem was found, 2 on bad usage.
int RunCheckCommand(int argc, char** argv);
