/*
 * Supplies the panel's sources with text conversions, the choice of a sort key, whole-file writes
 * and title extraction. The functions keep no state of their own, so they can be called in any
 * order, though the folder lookup reads the application's configuration each time.
 */
#include "panel/leftformparts.h"

#include <QFile>
#include <vector>

#include "panel/sortlistctrl.h"
#include "platform/appconfig.h"
#include "store/pagemodel.h"

namespace leftform {

namespace {
const char16_t kIdeographicSpace = u'\u3000';
}  // namespace

// Columns other than page and hits, even -1, fall through to collection order.
ResultSortKey SortKeyOfColumn(int column) {
    if (column == CSortListCtrl::kPageColumn) return ResultSortKey::kPage;
    if (column == kHitsColumn) return ResultSortKey::kHits;
    return ResultSortKey::kDocument;
}

std::u16string ToU16(const QString& text) {
    return std::u16string(text.utf16(), text.utf16() + text.size());
}

QString FromU16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// Swaps one code unit for one, so length and positions stay the same.
std::u16string SpacesFromIdeographic(const QString& text) {
    std::u16string out = ToU16(text);
    for (char16_t& c : out) {
        if (c == kIdeographicSpace) c = u' ';
    }
    return out;
}

std::filesystem::path DataFolder() {
    return std::filesystem::path(GetAppConfig().dataDir.toStdU16String());
}

// Opening truncates, so a failed write has already lost the old content; a short write counts as
// failure.
bool WriteFile(const QString& path, const std::string& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

QString PageTitle(std::string_view page) {
    std::vector<HTMLNode> nodes;
    ParsePage(page, nodes);
    QString title = QString::fromUtf8(nodes[kTitleNode].text()).trimmed();
    // The ampersand is decoded last: "&amp;lt;" must end as the text "&lt;", and decoding it first
    // would turn it into "<".
    title.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&nbsp;"), QLatin1String(" "))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return title;
}

}  // namespace leftform
