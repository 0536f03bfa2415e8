/*
 * Builds the citation text of a page and joins it to copied text. The overload for a stored page
 * takes the parts from the reference and hands them to the one that formats; TextWithCitation
 * relies on Cp932Prefix for the cut.
 */
#include "platform/citation.h"

#include <QRegularExpression>

#include "platform/codepage.h"
#include "platform/pageref.h"

QString PageLabelFromTitle(const QString& title) {
    // The label must follow a blank or start the title: "x12b" and "12345a" give nothing, while
    // "12b" with trailing blanks gives "12b". Capital side letters do not match.
    static const QRegularExpression label(QStringLiteral("(?:^|[ \t\u3000])([0-9]{1,4}[a-z])[ \t\u3000]*$"));
    const QRegularExpressionMatch match = label.match(title);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString CitationText(const QString& book, const QString& volume, int page, const QString& label) {
    QString text;
    if (!book.isEmpty()) {
        text = u'『' + book + u'』';
        if (!volume.isEmpty() && volume != book) text += volume;
    } else if (!volume.isEmpty()) {
        text = u'『' + volume + u'』';
    }
    if (page != 0) {
        if (!text.isEmpty()) text += QStringLiteral(", ");
        text += QStringLiteral("p. %1").arg(page);
    }
    // With nothing before it the label stands bare, "1a" rather than " (1a)".
    if (!label.isEmpty()) text += text.isEmpty() ? label : QStringLiteral(" (%1)").arg(label);
    return text;
}

QString CitationText(const PageRefTag& page, const QString& label) {
    // A record of 0 passes page 0, which drops the "p. N" part.
    return CitationText(page.Book(), page.Volume(), page.record != 0 ? page.page : 0, label);
}

QString TextWithCitation(const QString& selection, const QString& citation, size_t limitBytes) {
    // The limit binds the selection only; the line break and citation come on top. Trimming
    // follows the cut, so a selection of nothing but line breaks also ends as the citation alone.
    QString text = Cp932Prefix(selection, limitBytes);
    while (!text.isEmpty() && (text.back() == u'\n' || text.back() == u'\r')) text.chop(1);
    if (text.isEmpty()) return citation;
    return text + u'\n' + citation;
}
