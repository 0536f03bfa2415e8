/*
 * Reads numbered pages from two files: a list file, whose 268-byte header is followed by
 * fixed-width records, and a content file holding the page bytes, each XORed with one mask byte.
 * Open checks the header and takes both file sizes once; the record count and the bounds checks
 * rest on those sizes. A page is fetched in two steps: the tail of its record gives an end and a
 * size, and these locate its bytes in the content file. Names come from the records alone, so a
 * search by page number does not touch the content file.
 */
#include "store/filelist.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxNameLength = 260;

std::FILE* OpenForReading(const std::filesystem::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

// 64-bit positions: a content file may hold up to 4 GiB.
bool SeekTo(std::FILE* file, uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, int64_t(offset), SEEK_SET) == 0;
#else
    return fseeko(file, off_t(offset), SEEK_SET) == 0;
#endif
}

// Leaves the file position at the end, which does not matter to ReadAt because it seeks before it
// reads.
bool SizeOf(std::FILE* file, uint64_t& size) {
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0) return false;
    const int64_t end = _ftelli64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0) return false;
    const int64_t end = ftello(file);
#endif
    if (end < 0) return false;
    size = uint64_t(end);
    return true;
}

// A short read counts as failure, and the buffer may then be partly filled. The seek and the read
// share the file's one position, so calls on the same file must not overlap.
bool ReadAt(std::FILE* file, uint64_t offset, void* buffer, size_t count) {
    return SeekTo(file, offset) && std::fread(buffer, 1, count, file) == count;
}

// Little-endian on any host. The top byte is widened first because uint8_t promotes to int, where
// a byte from 0x80 up shifted by 24 would run into the sign bit.
uint32_t LoadU32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// The char8_t string makes path take the bytes as UTF-8; from a plain std::string, Windows would
// read them in the narrow code page.
std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The name field up to its NUL (the whole field when it has none).
std::string_view NameOfField(const char* field, size_t width) {
    const void* nul = std::memchr(field, 0, width);
    return std::string_view(field, nul ? static_cast<const char*>(nul) - field : width);
}

bool IsCSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// atoi's reading, clamped to 32 bits instead of overflowing.
int32_t ReadDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Text without digits leaves this at 0, so "abc" reads as 0 and not as an error.
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The cap is one above INT32_MAX so that a minus sign can still reach INT32_MIN, and it
        // keeps value * 10 inside 64 bits however many digits follow. "2147483650" stops at
        // 2147483648, which the final clamp turns into 2147483647.
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t(INT32_MAX) + 1);
    }
    if (negative) value = -value;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

CFileList::CFileList() = default;

CFileList::~CFileList() {
    Close();
}

// The members that describe the store are set after the last check, m_bOpen last of all. A store
// that was open before is closed first and stays closed when the new one fails.
bool CFileList::Open(const std::filesystem::path& folder, std::string_view baseName) {
    Close();
    m_openProblem = {};
    const std::string base(baseName);
    const std::filesystem::path listPath = folder / PathFromUtf8(base + "-fl.h");
    const std::filesystem::path contentPath = folder / PathFromUtf8(base + "-fl.cnt");
    m_listFile = OpenForReading(listPath);
    if (!m_listFile) return Fail(ProblemOpening(listPath));
    m_contentFile = OpenForReading(contentPath);
    if (!m_contentFile) return Fail(ProblemOpening(contentPath));

    uint8_t header[kListHeaderSize];
    uint64_t listSize = 0, contentSize = 0;
    if (!SizeOf(m_listFile, listSize) || !SizeOf(m_contentFile, contentSize)) {
        OpenProblem problem;
        problem.kind = OpenProblem::kUnreadable;
        problem.file = listPath;
        return Fail(problem);
    }
    // GetEntryCount subtracts the header size from this size unsigned, so a smaller file would
    // wrap to a huge record count.
    if (listSize < uint64_t(kListHeaderSize)) return Fail(FileTooShort(listPath, listSize, kListHeaderSize));
    if (!ReadAt(m_listFile, 0, header, sizeof header)) return Fail(ProblemOpening(listPath));
    // The header holds the total at byte 0, the name width at byte 4 and 260 bytes of text from
    // byte 8. The width is read as signed, so a value with its top bit set fails the range check
    // as negative.
    const int32_t nameLength = int32_t(LoadU32(header + 4));
    // A record's name must fit the reader's buffer.
    if (nameLength < 1 || nameLength > kMaxNameLength) {
        OpenProblem problem;
        problem.kind = OpenProblem::kBadHeader;
        problem.file = listPath;
        problem.field = "name field width";
        problem.value = nameLength;
        return Fail(problem);
    }
    m_nTotal = int32_t(LoadU32(header));
    m_nNameLength = nameLength;
    std::memcpy(m_headerText, header + 8, sizeof m_headerText);
    m_listSize = listSize;
    m_contentSize = contentSize;
    m_listPath = listPath;
    m_contentPath = contentPath;
    m_bOpen = true;
    return true;
}

// Open does not call this: a store cut short after its header still opens, and its complete
// entries can be read.
OpenProblem CFileList::CheckSizes() {
    if (!m_bOpen) return {};
    const uint32_t records = GetEntryCount();
    // RecordOffset of the total is where the last promised record ends. With a total of 10 and a
    // name width of 100, records take 108 bytes and the file needs 268 + 10 * 108 = 1348. A total
    // of 0 or less promises nothing.
    if (m_nTotal > 0 && records < uint32_t(m_nTotal)) {
        return FileCutShort(m_listPath, m_listSize, RecordOffset(uint32_t(m_nTotal)), m_listPath);
    }
    // Every record must end inside the content file; the last one is checked, as
    // the builder stores pages in order and a file cut short loses its end first.
    uint32_t end = 0, size = 0;
    if (records > 0 && ReadRecordTail(records - 1, end, size) && end > m_contentSize) {
        return FileCutShort(m_contentPath, m_contentSize, end, m_listPath);
    }
    return {};
}

// Close leaves m_openProblem alone, so the reason outlives the files until the next Open clears
// it.
bool CFileList::Fail(OpenProblem problem) {
    Close();
    m_openProblem = std::move(problem);
    return false;
}

// Can be called repeatedly, since closed handles are null. The total, name width and sizes keep
// their old values, so m_bOpen decides whether they still count.
void CFileList::Close() {
    if (m_listFile) std::fclose(m_listFile);
    if (m_contentFile) std::fclose(m_contentFile);
    m_listFile = nullptr;
    m_contentFile = nullptr;
    m_bOpen = false;
}

uint32_t CFileList::GetEntryCount() const {
    if (!m_bOpen) return 0;
    // The division drops an incomplete record at the end: with 108-byte records and a 534-byte
    // file, (534 - 268) / 108 gives 2, and the 50 bytes left over are no entry.
    return uint32_t(std::min<uint64_t>((m_listSize - kListHeaderSize) / RecordSize(), UINT32_MAX));
}

bool CFileList::ReadRecordTail(uint32_t entry, uint32_t& end, uint32_t& size) {
    if (!m_bOpen || entry >= GetEntryCount()) return false;
    uint8_t tail[8];
    if (!ReadAt(m_listFile, RecordOffset(entry) + m_nNameLength, tail, sizeof tail)) return false;
    end = LoadU32(tail);
    size = LoadU32(tail + 4);
    return true;
}

bool CFileList::ReadExtent(uint32_t entry, uint64_t& begin, uint32_t& size) {
    uint32_t end, length;
    // length > end is tested before the subtraction, which would otherwise wrap. An end of 500
    // with a size of 200 means bytes 300 to 499.
    if (!ReadRecordTail(entry, end, length) || length > end || end > m_contentSize) return false;
    begin = end - length;
    size = length;
    return true;
}

bool CFileList::GetEntrySize(uint32_t entry, uint32_t& size) {
    uint64_t begin;
    return ReadExtent(entry, begin, size);
}

bool CFileList::ReadEntry(uint32_t entry, std::string& bytes) {
    uint64_t begin;
    uint32_t size;
    if (!ReadExtent(entry, begin, size)) return false;
    // Filled locally and swapped in at the end, so bytes keeps its old content when the read
    // fails. An entry of size 0 succeeds with an empty string.
    std::string page(size, '\0');
    if (size > 0 && !ReadAt(m_contentFile, begin, page.data(), size)) return false;
    for (char& c : page) c = char(uint8_t(c) ^ m_mask);
    bytes.swap(page);
    return true;
}

bool CFileList::ReadEntry(uint32_t entry, uint8_t* buffer) {
    std::string page;
    if (!ReadEntry(entry, page)) return false;
    std::memcpy(buffer, page.data(), page.size());
    return true;
}

bool CFileList::GetEntryName(uint32_t entry, std::string& name) {
    if (!m_bOpen || entry >= GetEntryCount()) return false;
    // Wide enough because Open refuses a name width above kMaxNameLength.
    char field[kMaxNameLength];
    if (!ReadAt(m_listFile, RecordOffset(entry), field, m_nNameLength)) return false;
    name.assign(NameOfField(field, m_nNameLength));
    return true;
}

// Scans in entry order, so when several names carry the page number the lowest entry from start on
// wins. Names that yield no number are passed over but count as examined.
bool CFileList::FindEntryByPage(uint32_t start, int32_t page, int32_t& entry) {
    if (!m_bOpen) return false;
    const uint32_t count = GetEntryCount();
    const uint32_t recordSize = RecordSize();
    // Read many records per call instead of one name per seek.
    const uint32_t batch = std::max<uint32_t>(1, 65536 / recordSize);
    // With 108-byte records one buffer holds 65536 / 108 = 606 of them.
    std::vector<char> records(size_t(batch) * recordSize);
    int32_t examined = int32_t(start) - 1;
    // first has 64 bits so that adding a batch near the top of the uint32_t range cannot wrap and
    // restart the scan.
    for (uint64_t first = start; first < count; first += batch) {
        const uint32_t n = uint32_t(std::min<uint64_t>(batch, count - first));
        if (!ReadAt(m_listFile, RecordOffset(uint32_t(first)), records.data(), size_t(n) * recordSize)) {
            entry = int32_t(first);
            return false;
        }
        for (uint32_t k = 0; k < n; ++k) {
            examined = int32_t(first + k);
            int32_t number;
            if (PageNumberOfName(NameOfField(&records[size_t(k) * recordSize], m_nNameLength), number) &&
                number == page) {
                entry = examined;
                return true;
            }
        }
    }
    entry = examined;
    return false;
}

// "dir\0012.htm" gives 12. A name without a backslash, or without a dot after the last one, fails
// and leaves page alone; "dir\index.htm" succeeds with 0.
bool CFileList::PageNumberOfName(std::string_view name, int32_t& page) {
    name = name.substr(0, name.find('\0'));
    const size_t slash = name.rfind('\\');
    if (slash == std::string_view::npos) return false;
    const std::string_view last = name.substr(slash + 1);
    const size_t dot = last.rfind('.');
    if (dot == std::string_view::npos) return false;
    page = ReadDecimal(last.substr(0, dot));
    return true;
}
