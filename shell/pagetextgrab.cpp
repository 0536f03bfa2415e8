/*
 * Extracts the text of a page or its selection in two stages. A script walks the DOM, putting line
 * breaks around blocks and parentheses around notes, and TidyPageText then cleans up the surplus
 * blanks, breaks and empty notes this leaves. The result arrives asynchronously through done.
 */
#include "shell/pagetextgrab.h"

#include <QPointer>
#include <QRegularExpression>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace {

// Notes are the font elements the stored pages open annotations with (size=-1).
const QString kScript = QStringLiteral(R"js((function (selectionOnly) {
  var root = document.body;
  if (selectionOnly) {
    var s = window.getSelection();
    if (!s || s.rangeCount === 0 || s.isCollapsed) return "";
    root = document.createElement("div");
    for (var i = 0; i < s.rangeCount; i++) root.appendChild(s.getRangeAt(i).cloneContents());
  }
  if (!root) return "";
  var out = [];
  (function walk(n) {
    if (n.nodeType === 3) { out.push(n.nodeValue); return; }
    if (n.nodeType !== 1 && n.nodeType !== 11) return;
    var tag = n.nodeType === 1 ? n.tagName : "";
    if (tag === "SCRIPT" || tag === "STYLE" || tag === "TITLE") return;
    if (tag === "BR") { out.push("\n"); return; }
    var note = tag === "FONT" && n.getAttribute("size") === "-1";
    var block = /^(P|DIV|TD|TH|TR|TABLE|H[1-6]|LI)$/.test(tag);
    if (block) out.push("\n");
    if (note) out.push("(");
    for (var c = n.firstChild; c; c = c.nextSibling) walk(c);
    if (note) out.push(")");
    if (block) out.push("\n");
  })(root);
  return out.join("");
})(%1))js");

}  // namespace

// The order matters. Blanks shrink to single spaces before those beside line breaks go, and empty
// notes go before line breaks are limited, since removing one can join two runs: "a\n()\n\nb"
// becomes "a\n\n\nb" and then "a\n\nb".
QString TidyPageText(const QString& raw) {
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\x{00A0}\\r]+"));
    static const QRegularExpression blankEnds(QStringLiteral(" *\\n *"));
    static const QRegularExpression emptyLines(QStringLiteral("\\n{3,}"));
    static const QRegularExpression emptyNotes(QStringLiteral("\\(\\s*\\)"));
    QString text = raw;
    text.replace(blanks, QStringLiteral(" "));
    text.replace(blankEnds, QStringLiteral("\n"));
    text.replace(emptyNotes, QString());
    text.replace(emptyLines, QStringLiteral("\n\n"));
    return text.trimmed();
}

// With selectionOnly and nothing selected, done gets an empty string; it does not fall back to the
// whole page. If the page is gone when the result arrives, done is not called, so callers must not
// wait on it.
void GrabPageText(QWebEnginePage* page, bool selectionOnly, std::function<void(const QString&)> done) {
    QPointer<QWebEnginePage> guard(page);
    page->runJavaScript(kScript.arg(selectionOnly ? QStringLiteral("true") : QStringLiteral("false")),
                        QWebEngineScript::ApplicationWorld, [guard, done = std::move(done)](const QVariant& result) {
                            if (guard) done(TidyPageText(result.toString()));
                        });
}
