// Bookmarks and citations of the page shown.
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QInputDialog>

#include "panel/leftform.h"
#include "platform/citation.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/trace.h"
#include "shell/bookmarksdialog.h"
#include "shell/bookview.h"
#include "shell/mainfrm.h"
#include "shell/pagetextgrab.h"
#include "shell/readerstate.h"

// ---- Bookmarks ------------------------------------------------------------------------------

bool CReaderState::AddBookmark(const QString& note) {
    const std::optional<PageVisitTag> visit = ShownVisit();
    // False means that no page is shown or that the state gave back no id.
    if (!visit) return false;
    bool existed = false;
    const QString id = m_state.AddBookmark(visit->page, note, &existed);
    // One page keeps one bookmark: adding it again only changes the note, even to an empty one.
    if (existed) m_state.RenameBookmark(id, note);
    // Shown before the id is checked, so that messages also reach the reader when no bookmark was
    // made.
    ShowStateMessages();
    if (id.isEmpty()) return false;
    ShowStatus(existed ? QStringLiteral("しおりのメモを変えました：%1").arg(visit->page.Label())
                       : QStringLiteral("しおりを挟みました：%1").arg(visit->page.Label()));
    m_pFrame->Commands().UpdateCommandUI();
    return true;
}

void CReaderState::OnAddBookmark() {
    const std::optional<PageVisitTag> visit = ShownVisit();
    if (!visit) return;
    // An existing bookmark turns the dialog into an edit of its note. The pointer is used only
    // before the dialog runs, and AddBookmark looks the page up afresh.
    const BookmarkTag* existing = m_state.Bookmarks().FindPage(visit->page);
    QInputDialog dialog(m_pFrame);
    dialog.setObjectName(QStringLiteral("bookmarkNoteDialog"));
    dialog.setWindowTitle(QStringLiteral("しおりを挟む"));
    dialog.setLabelText(QStringLiteral("%1\nメモ（なくても構いません）：").arg(visit->page.Label()));
    dialog.setTextValue(existing ? existing->note : QString());
    dialog.setOkButtonText(existing ? QStringLiteral("メモを変える") : QStringLiteral("挟む"));
    dialog.setCancelButtonText(QStringLiteral("キャンセル"));
    if (dialog.exec() == QDialog::Accepted) AddBookmark(dialog.textValue());
}

void CReaderState::OnBookmarkList() {
    CBookmarksDialog dialog(m_state, m_pFrame);
    // Messages already waiting are shown before the list opens; the second call below takes those
    // that came up while it was open or while a bookmark was opened.
    ShowStateMessages();
    if (dialog.exec() == QDialog::Accepted && !dialog.ChosenId().isEmpty()) OpenBookmark(dialog.ChosenId());
    ShowStateMessages();
    m_pFrame->Commands().UpdateCommandUI();
}

bool CReaderState::OpenBookmark(const QString& id) {
    const BookmarkTag* bookmark = m_state.Bookmarks().Find(id);
    if (!bookmark) return false;
    PageVisitTag visit;
    // Only the page is filled in, as no search comes with a bookmark. ShowVisit tells the reader
    // if the page is no longer there.
    visit.page = bookmark->page;
    return ShowVisit(visit);
}

bool CReaderState::ExportBookmarks(const QString& file) {
    const bool ok = m_state.ExportBookmarks(file);
    // Taken whether or not the export worked; the status line speaks only of success.
    ShowStateMessages();
    if (ok)
        ShowStatus(QStringLiteral("しおり %1 件を書き出しました：%2")
                       .arg(m_state.Bookmarks().Items().size())
                       .arg(QDir::toNativeSeparators(file)));
    return ok;
}

bool CReaderState::ImportBookmarks(const QString& file) {
    const BookmarkImportTag result = m_state.ImportBookmarks(file);
    ShowStateMessages();
    if (!result.message.isEmpty()) ShowMessageBox(m_pFrame, result.message);
    // An import can bring the first bookmarks, and the export command is enabled only when there
    // are some.
    m_pFrame->Commands().UpdateCommandUI();
    return result.ok;
}

// ---- Citations ------------------------------------------------------------------------------

QString CReaderState::CitationOfShownPage() const {
    const std::optional<PageVisitTag> visit = ShownVisit();
    // An empty string means that no page is shown, and the copy commands stop on it.
    if (!visit) return QString();
    return CitationText(visit->page, PageLabelFromTitle(Panel()->ShownPage().title));
}

void CReaderState::OnCopyWithCitation() {
    // Fixed before the text is asked for: the text comes back through a callback, and the citation
    // must be that of the page shown when the command was given.
    const QString citation = CitationOfShownPage();
    if (citation.isEmpty()) return;
    // The notes stay apart from the main text, in parentheses.
    GrabPageText(View()->page(), true, [this, citation](const QString& selection) {
        QGuiApplication::clipboard()->setText(TextWithCitation(selection, citation));
        ShowStatus(QStringLiteral("出典付きでコピーしました：%1").arg(citation));
        emit copied();
    });
}

void CReaderState::OnCopyPage() {
    if (!View() || !View()->IsPageShown()) return;
    GrabPageText(View()->page(), false, [this](const QString& text) {
        // The copy rule holds for the whole page too: its beginning, up to 600 bytes.
        const QString kept = Cp932Prefix(text, kCopyLimitBytes);
        QGuiApplication::clipboard()->setText(kept);
        // Equal lengths mean nothing was cut. A page of 500 kanji, at two bytes each, keeps the
        // first 300, and the message gives both numbers.
        ShowStatus(kept.size() == text.size()
                       ? QStringLiteral("頁の本文 %1 字をコピーしました").arg(kept.size())
                       : QStringLiteral("頁の本文 %1 字のうち、初めの %2 字をコピーしました（一度に 600 バイト＝漢字 300 字まで）")
                             .arg(text.size())
                             .arg(kept.size()));
        // Sent from inside the callback, once the clipboard holds the text, and not when the
        // command returns.
        emit copied();
    });
}

void CReaderState::OnCopyCitation() {
    const QString citation = CitationOfShownPage();
    if (citation.isEmpty()) return;
    // No page text is needed here, so the clipboard is set at once, without a callback.
    QGuiApplication::clipboard()->setText(citation);
    ShowStatus(QStringLiteral("出典をコピーしました：%1").arg(citation));
}
