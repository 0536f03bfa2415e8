// quvo_library_testdata ROOT: makes the library tests' data under ROOT.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/library/librarytestdata.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quvo_library_testdata ROOT\n");
        return 2;
    }
    std::string error;
    if (MakeLibraryTestData(argv[1], error)) return 0;
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
}
