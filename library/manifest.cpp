/*
 * Reads, checks and writes a library's JSON manifest. ReadManifest parses the file and FromJson
 * turns the JSON into a LibraryManifestTag, throwing on a missing or mistyped field; ReadManifest
 * turns those exceptions into a message that names the file. ContentsProblem then checks the
 * values, and WriteManifest runs the same check before it writes, so both directions keep to the
 * same rules.
 */
#include "library/manifest.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <system_error>

namespace {

using nlohmann::json;

// u8string() gives UTF-8 on every platform, but as char8_t; the bytes are copied unchanged into a
// plain string for the messages.
std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The first problem of a manifest's contents, empty when there is none.
std::string ContentsProblem(const LibraryManifestTag& manifest) {
    // Has to come first: for a newer version FromJson leaves the other fields unread, and a check
    // of the parts would report "it names no parts" instead.
    if (manifest.version < 1 || manifest.version > kManifestVersion)
        return "version " + std::to_string(manifest.version) + " is not one this quvo reads (1 to " +
               std::to_string(kManifestVersion) + "); a newer quvo wrote it";
    if (manifest.parts.empty()) return "it names no parts";
    std::set<std::string> seen;
    for (size_t i = 0; i < manifest.parts.size(); ++i) {
        const LibraryPartTag& part = manifest.parts[i];
        const std::string where = "part " + std::to_string(i + 1);
        // PartFolderProblem returns the end of a sentence, as in: part 2: folder "a/b" holds a
        // path separator.
        if (std::string problem = PartFolderProblem(part.folder); !problem.empty())
            return where + ": folder \"" + part.folder + "\" " + problem;
        if (!seen.insert(part.folder).second)
            return where + ": folder \"" + part.folder + "\" is named twice";
        if (part.name.empty()) return where + " (\"" + part.folder + "\") has no name";
    }
    return {};
}

template <class T>
T Field(const json& object, const char* key, const std::string& where) {
    // Uses find because operator[] on a const json requires the key to exist.
    const auto it = object.find(key);
    if (it == object.end()) throw std::runtime_error(where + " has no \"" + key + "\"");
    try {
        return it->get<T>();
    } catch (const json::exception&) {
        // Replaces the JSON library's own wording with the place and the key; ReadManifest catches
        // it as a std::exception.
        throw std::runtime_error(where + ": \"" + key + "\" is of the wrong type");
    }
}

LibraryManifestTag FromJson(const json& root) {
    if (!root.is_object()) throw std::runtime_error("it is not a JSON object");
    LibraryManifestTag manifest;
    manifest.version = Field<int>(root, "version", "the manifest");
    // A newer format may lack or retype the fields below, and that would otherwise be reported in
    // place of the version.
    if (manifest.version > kManifestVersion) return manifest;  // ContentsProblem says so
    manifest.name = Field<std::string>(root, "name", "the manifest");
    if (root.contains("build settings"))
        manifest.settings = Field<std::string>(root, "build settings", "the manifest");
    const auto found = root.find("parts");
    if (found == root.end()) throw std::runtime_error("the manifest has no \"parts\"");
    const json& parts = *found;
    if (!parts.is_array()) throw std::runtime_error("\"parts\" is not a list");
    for (size_t i = 0; i < parts.size(); ++i) {
        const json& p = parts[i];
        const std::string where = "part " + std::to_string(i + 1);
        if (!p.is_object()) throw std::runtime_error(where + " is not a JSON object");
        LibraryPartTag part;
        part.folder = Field<std::string>(p, "folder", where);
        part.name = Field<std::string>(p, "name", where);
        // pages, records and sources may be absent and then count as 0 or none; folder and name
        // are required.
        part.pages = p.contains("pages") ? Field<uint64_t>(p, "pages", where) : 0;
        part.records = p.contains("records") ? Field<uint32_t>(p, "records", where) : 0;
        if (const auto listed = p.find("sources"); listed != p.end()) {
            const json& sources = *listed;
            if (!sources.is_array()) throw std::runtime_error(where + ": \"sources\" is not a list");
            for (const json& s : sources) {
                if (!s.is_object()) throw std::runtime_error(where + ": a source is not a JSON object");
                part.sources.push_back(
                    {Field<std::string>(s, "path", where), Field<std::string>(s, "fingerprint", where)});
            }
        }
        manifest.parts.push_back(std::move(part));
    }
    return manifest;
}

// Written in the order a reader of the file looks for things.
nlohmann::ordered_json ToJson(const LibraryManifestTag& manifest) {
    using ordered = nlohmann::ordered_json;
    ordered parts = ordered::array();
    for (const LibraryPartTag& part : manifest.parts) {
        // Starts as array() because a default value would be written as null when a part has no
        // sources, and FromJson refuses "sources" that is not a list.
        ordered sources = ordered::array();
        for (const LibrarySourceTag& s : part.sources)
            sources.push_back(ordered{{"path", s.path}, {"fingerprint", s.fingerprint}});
        parts.push_back(ordered{{"folder", part.folder},
                                {"name", part.name},
                                {"pages", part.pages},
                                {"records", part.records},
                                {"sources", std::move(sources)}});
    }
    ordered root = {{"format", "quvo library"}, {"version", manifest.version}, {"name", manifest.name}};
    // Left out when empty, which FromJson accepts: without the key it leaves settings at its
    // default.
    if (!manifest.settings.empty()) root["build settings"] = manifest.settings;
    root["parts"] = std::move(parts);
    return root;
}

}  // namespace

std::string PartFolderProblem(const std::string& folder) {
    // Has to come before front(), which needs a non-empty string.
    if (folder.empty()) return "is empty";
    if (folder == "." || folder == "..") return "is not a folder name";
    if (folder.front() == '.') return "begins with a dot";
    // The bytes are taken as unsigned: 經 begins with 0xE7, which as a signed char is -25 and would
    // count as a control character below 0x20.
    for (unsigned char c : folder) {
        if (c == '/' || c == '\\') return "holds a path separator";
        if (c < 0x20 || c == 0x7F) return "holds a control character";
    }
    // On Windows a colon follows a drive letter, so "C:x" would not be a name inside the library's
    // folder.
    if (folder.find(':') != std::string::npos) return "holds a colon";
    return {};
}

bool IsLibraryFolder(const std::filesystem::path& folder) {
    std::error_code error;
    // With an error_code, a missing or unreachable file gives false instead of an exception.
    return std::filesystem::is_regular_file(folder / kManifestFileName, error);
}

bool ReadManifest(const std::filesystem::path& folder, LibraryManifestTag& manifest, std::string& error,
                  ManifestContents contents) {
    const std::filesystem::path file = folder / kManifestFileName;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = PathText(file) + " cannot be read";
        return false;
    }
    std::error_code sized;
    std::string text(size_t(std::filesystem::file_size(file, sized)), '\0');
    if (sized) text.clear();
    in.read(text.data(), std::streamsize(text.size()));
    // Keeps only the bytes really read, in case the file became shorter after it was measured.
    text.resize(size_t(in.gcount()));
    // A reader needs only the parts: their sources (most of the file) are
    // dropped as they are parsed.
    const json::parser_callback_t partsOnly = [](int depth, json::parse_event_t event, json& parsed) {
        // Depth counts the open containers: the root object, the parts list and a part object make
        // 3. Returning false for the key drops its value too, so FromJson finds no "sources" and
        // leaves the list empty. A manifest read this way must not be written back, or its sources
        // are lost.
        return !(depth == 3 && event == json::parse_event_t::key && parsed == "sources");
    };
    try {
        // The assignment happens only once FromJson has returned, so a parse or field error leaves
        // the caller's manifest unchanged; a problem found by ContentsProblem below comes after
        // it.
        manifest = FromJson(contents == ManifestContents::kParts
                                ? json::parse(text.data(), text.data() + text.size(), partsOnly)
                                : json::parse(text.data(), text.data() + text.size()));
    } catch (const json::parse_error& e) {
        // parse_error is itself a std::exception, so this handler has to stand before the general
        // one to report the byte.
        error = PathText(file) + " is not valid JSON (byte " + std::to_string(e.byte) + ")";
        return false;
    } catch (const std::exception& e) {
        error = PathText(file) + ": " + e.what();
        return false;
    }
    if (std::string problem = ContentsProblem(manifest); !problem.empty()) {
        error = PathText(file) + ": " + problem;
        return false;
    }
    return true;
}

bool WriteManifest(const std::filesystem::path& folder, const LibraryManifestTag& manifest,
                   std::string& error) {
    const std::filesystem::path file = folder / kManifestFileName;
    if (std::string problem = ContentsProblem(manifest); !problem.empty()) {
        error = PathText(file) + " not written: " + problem;
        return false;
    }
    // Written beside the manifest and renamed over it, so that a failed write leaves the earlier
    // manifest in place. The same folder keeps the rename within one file system.
    const std::filesystem::path temporary = folder / (std::string(kManifestFileName) + ".new");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << ToJson(manifest).dump(2) << '\n';
        // Pushes buffered bytes out so that a full disk shows in the test below. The end of the
        // block closes the file before the rename, which Windows would refuse on an open one.
        out.flush();
        if (!out) {
            error = PathText(temporary) + " cannot be written";
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, file, renamed);
    if (renamed) {
        error = PathText(file) + " cannot be written: " + renamed.message();
        // A separate code, so that a failed clean-up neither throws nor replaces the rename's
        // error.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}
