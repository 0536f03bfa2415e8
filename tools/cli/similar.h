// quvo-cli similar: the places that share a passage approximately.
#pragma once

int RunSimilar(int argc, char** argv);
