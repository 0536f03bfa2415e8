/*
 * Puts into words why a collection could not be opened or searched, returning the sentence and
 * printing nothing. ExplainOpenFailure rules out the simple causes first, from the folder itself
 * to the names in it, and turns to the recorded OpenProblem only when the folder holds collection
 * files. ExplainSearchProblem goes straight to that record. DescribeFile words the record for
 * both, and OriginPrefix tells where a folder came from that the user did not type.
 */
#include "tools/cli/opendiagnosis.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {

// u8string gives UTF-8 on every platform, but in char8_t, which std::string does not take
// directly, so the bytes are copied over unchanged.
std::string Shown(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// What a look at the folder's names tells, before any file is blamed.
struct FolderLook {
    bool empty = true;
    bool collectionFiles = false;  // quvo.dir or an Index file
    bool sourceLike = false;       // subfolders, .txt volumes or variants.txt
};

FolderLook LookAt(const fs::path& folder) {
    FolderLook look;
    std::error_code error;
    int seen = 0;
    // Stops at the first error or after 10000 names and keeps what was found so far, which bounds
    // the time spent on a huge folder. The error_code forms report a failure instead of throwing.
    for (fs::directory_iterator it(folder, error), end; !error && it != end && seen < 10000;
         it.increment(error), ++seen) {
        look.empty = false;
        const std::string name = Shown(it->path().filename());
        // A name that counts as a collection file is not tested as a source as well. yitizi.txt is
        // passed over below, so it alone does not make a folder look like a source.
        if (name == "quvo.dir" || name.starts_with("Index")) {
            look.collectionFiles = true;
        } else if (it->is_directory(error) || name == "variants.txt" ||
                   (name.ends_with(".txt") && name != "yitizi.txt")) {
            look.sourceLike = true;
        }
    }
    return look;
}

// Where the folder came from, when the user did not name it on the command line.
std::string OriginPrefix(const DataSettings& settings) {
    // The empty prefix for --data is also a signal: ExplainOpenFailure then spells out the folder
    // instead of saying "it".
    switch (settings.origin) {
        case DataSettings::kOption:
            return {};
        case DataSettings::kEnvironment:
            return "QUVO_DATA is " + Shown(settings.folder) + ": ";
        case DataSettings::kProgramFolder:
            return "no --data given and QUVO_DATA is not set: using the program's folder " +
                   Shown(settings.folder) + ": ";
        case DataSettings::kInstalledSample:
            return "no --data given and QUVO_DATA is not set: using the installed sample collection " +
                   Shown(settings.folder) + ": ";
    }
    return {};
}

std::string CheckHint(const DataSettings& settings) {
    return "run quvo-cli check --data " + Shown(settings.folder) + " to see what is wrong";
}

std::string DescribeFile(const DataSettings& settings, const OpenProblem& problem) {
    const std::string file = Shown(problem.file);
    switch (problem.kind) {
        case OpenProblem::kMissing:
            return file + " is missing; " + CheckHint(settings);
        case OpenProblem::kUnreadable:
            return file + " cannot be read (not a file, or no permission to read it)";
        case OpenProblem::kTooShort:
            return file + " is cut short: " + std::to_string(problem.size) + " bytes, less than its " +
                   std::to_string(problem.least) + "-byte header; " + CheckHint(settings);
        case OpenProblem::kBadHeader:
            return file + " is damaged: its " + problem.field + " is " + std::to_string(problem.value) +
                   "; " + CheckHint(settings);
        case OpenProblem::kNoMemory:
            return "not enough memory to open " + file;
        // Unlike kTooShort, which measures a file against the size of its own header, this
        // measures it against what another file, problem.header, calls for.
        case OpenProblem::kCutShort:
            return file + " is cut short: " + std::to_string(problem.size) + " bytes, while " +
                   Shown(problem.header) + " needs at least " + std::to_string(problem.least) +
                   "; build the collection again, or " + CheckHint(settings);
        case OpenProblem::kBrokenList:
            return "the posting list of " + problem.word + " in " + file + " breaks off (" +
                   Shown(problem.header) + " and " + file +
                   " do not agree); build the collection again, or " + CheckHint(settings);
        // Leaves the switch for the general sentence below, so a caller with no recorded problem
        // still gets an answer.
        case OpenProblem::kNone:
            break;
    }
    return "the collection cannot be opened; " + CheckHint(settings);
}

}  // namespace

std::string ExplainOpenFailure(const DataSettings& settings, const OpenProblem& problem) {
    const std::string prefix = OriginPrefix(settings);
    // The folder once the prefix has named it.
    const std::string folder = prefix.empty() ? Shown(settings.folder) : "it";
    const std::string giveFolder = "give the collection's folder with --data DIR";
    std::error_code error;
    // This form of exists returns false on failure rather than throwing.
    if (!fs::exists(settings.folder, error)) {
        if (settings.origin == DataSettings::kOption)
            return "--data " + folder + ": no such folder; give the folder that holds the collection";
        if (settings.origin == DataSettings::kInstalledSample)
            return prefix + "no such folder (the quvo-sample package is not installed); " + giveFolder;
        return prefix + "no such folder; " + giveFolder;
    }
    if (!fs::is_directory(settings.folder, error)) return prefix + folder + " is not a folder; " + giveFolder;

    // The tests below run from narrow to broad: an empty folder and a builder source both lack
    // collection files too, so the general answer has to come last or it would hide theirs.
    const FolderLook look = LookAt(settings.folder);
    if (look.empty)
        return prefix + folder + " is empty; " + giveFolder +
               ", or make one there with quvo-cli build SOURCE " + Shown(settings.folder);
    // The program's folder holds the programs, which are no source.
    if (!look.collectionFiles && look.sourceLike && settings.origin != DataSettings::kProgramFolder)
        return prefix + folder +
               " looks like a builder source, not a collection; build it with quvo-cli build " +
               Shown(settings.folder) + " OUTPUT and use --data OUTPUT";
    if (!look.collectionFiles)
        return prefix + folder + " holds no collection (no quvo.dir, no Index files); " + giveFolder;
    // Only a folder with at least one collection file gets this far, so blaming a single file
    // makes sense.
    return prefix + DescribeFile(settings, problem);
}

std::string ExplainSearchProblem(const DataSettings& settings, const OpenProblem& problem) {
    return "no answer: " + DescribeFile(settings, problem);
}
