/*
 * Locates the program's data from the executable's folder: one named bin with a share/quvo
 * directory beside it counts as installed, and anything else keeps its data next to the
 * executable.
 */
#include "tools/common/datafolder.h"

#include <system_error>

std::filesystem::path ExecutableFolder() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // If the link cannot be read, the working directory stands in; should that fail too, the
    // result is an empty path, not an exception.
    return error ? std::filesystem::current_path(error) : exe.parent_path();
}

ProgramDataFolder DefaultDataFolder(const std::filesystem::path& executableFolder) {
    std::error_code error;
    if (executableFolder.filename() == "bin") {
        const std::filesystem::path files = executableFolder.parent_path() / "share" / "quvo";
        // For /usr/bin this gives /usr/share/quvo/sample; an error while checking counts as not
        // installed.
        if (std::filesystem::is_directory(files, error)) return {files / "sample", true};
    }
    return {executableFolder, false};
}

std::filesystem::path DefaultVariantTable(const std::filesystem::path& executableFolder) {
    std::error_code error;
    if (executableFolder.filename() == "bin") {
        const std::filesystem::path files = executableFolder.parent_path() / "share" / "quvo";
        if (std::filesystem::is_directory(files, error)) return files / "variants.txt";
    }
    return executableFolder / "variants.txt";
}
