/*
 * Turns the look settings into CSS values, profile names and page scripts. The creation script
 * carries one JSON object with the settings, the style sheet and, where the page has a layout, its
 * printed-line positions; a small function stores it on the window and adds the style element and
 * classes. The layout script comes unchanged from the resources.
 */
#include "shell/pagelook.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "res/resources.h"

namespace {

// A resource that cannot be opened reads as an empty string. Callers keep the text in a static, so
// each one is read once per process.
QString Resource(const QString& path) {
    QuvoInitResources();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The cast to qint64 holds the full uint32_t range; as int, positions above 2147483647 would turn
// negative.
QJsonArray Places(const std::vector<uint32_t>& places) {
    QJsonArray out;
    for (uint32_t p : places) out.append(qint64(p));
    return out;
}

}  // namespace

QString FontFamilies(Typeface typeface) {
    const QString fallback = QStringLiteral("\"HanaMinA\", \"HanaMinB\", \"BabelStone Han\", serif");
    switch (typeface) {
        case Typeface::kKaisho:
            return QStringLiteral("\"AR PL UKai TW\", \"AR PL UKai HK\", \"AR PL UKai CN\", ") + fallback;
        case Typeface::kIpamjMincho:
            return QStringLiteral("\"IPAmj明朝\", \"IPAmjMincho\", ") + fallback;
        case Typeface::kMincho:
            break;
    }
    return QStringLiteral("\"Noto Serif CJK JP\", ") + fallback;
}

QString LineHeight(LineSpacing spacing, bool vertical) {
    switch (spacing) {
        case LineSpacing::kNarrow:
            return vertical ? QStringLiteral("1.5") : QStringLiteral("1.25");
        case LineSpacing::kWide:
            return vertical ? QStringLiteral("2.4") : QStringLiteral("2.1");
        case LineSpacing::kNormal:
            break;
    }
    // Columns need room for the two small ones of a note and a gap.
    return vertical ? QStringLiteral("1.9") : QStringLiteral("normal");
}

QString TypefaceName(Typeface typeface) {
    switch (typeface) {
        case Typeface::kKaisho:
            return QStringLiteral("kaisho");
        case Typeface::kIpamjMincho:
            return QStringLiteral("ipamj");
        case Typeface::kMincho:
            break;
    }
    return QStringLiteral("mincho");
}

// Must stay the inverse of TypefaceName. The match is exact, so a string changed on one side only,
// or "Kaisho" with a capital, reads back as kMincho.
Typeface TypefaceFromName(const QString& name) {
    if (name == QLatin1String("kaisho")) return Typeface::kKaisho;
    if (name == QLatin1String("ipamj")) return Typeface::kIpamjMincho;
    return Typeface::kMincho;
}

QString LineSpacingName(LineSpacing spacing) {
    switch (spacing) {
        case LineSpacing::kNarrow:
            return QStringLiteral("narrow");
        case LineSpacing::kWide:
            return QStringLiteral("wide");
        case LineSpacing::kNormal:
            break;
    }
    return QStringLiteral("normal");
}

LineSpacing LineSpacingFromName(const QString& name) {
    if (name == QLatin1String("narrow")) return LineSpacing::kNarrow;
    if (name == QLatin1String("wide")) return LineSpacing::kWide;
    return LineSpacing::kNormal;
}

QString LookCreationScript(const PageLookTag& look, const PrintedLinesTag* page) {
    static const QString css = Resource(QStringLiteral(":/pageview/look.css"));
    QJsonObject settings;
    settings.insert(QStringLiteral("vertical"), look.vertical);
    settings.insert(QStringLiteral("lines"), look.printedLines);
    // arg fills only the :root line, because the sheet is appended after it; a percent sign
    // followed by a digit in the sheet is therefore left alone.
    settings.insert(QStringLiteral("css"), QStringLiteral(":root{--qv-font:%1;--qv-leading:%2}\n")
                                               .arg(FontFamilies(look.typeface), LineHeight(look.spacing, look.vertical)) +
                                           css);
    if (page && page->HasLayout()) {
        QJsonArray heads;
        for (const auto& [first, end] : page->headlines) heads.append(QJsonArray{qint64(first), qint64(end)});
        settings.insert(QStringLiteral("page"), QJsonObject{{QStringLiteral("chars"), qint64(page->chars)},
                                                            {QStringLiteral("breaks"), Places(page->breaks)},
                                                            {QStringLiteral("heads"), heads},
                                                            {QStringLiteral("splits"), Places(page->noteSplits)}});
    } else {
        // An explicit null makes look.page false in the script, so a horizontal page without
        // printed lines does not get the qv-pending class.
        settings.insert(QStringLiteral("page"), QJsonValue::Null);
    }
    const QString json = QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
    // The JSON lands in the call as an object literal, its own escaping keeping quotes and line
    // ends of the style sheet inside the string. A second arg chained after this one would search
    // the inserted style sheet for markers too.
    return QStringLiteral(R"js((function (look) {
  if (location.protocol !== 'file:') return;
  window.__quvoLook = look;
  var d = document.documentElement;
  if (!d) return;
  var s = document.createElement('style');
  s.id = 'quvo-look';
  s.textContent = look.css;
  d.appendChild(s);
  d.classList.add(look.vertical ? 'qv-v' : 'qv-h');
  if (look.vertical || look.page) d.classList.add('qv-pending');
})(%1);)js")
        .arg(json);
}

QString LookLayoutScript() {
    static const QString script = Resource(QStringLiteral(":/pageview/look.js"));
    return script;
}
