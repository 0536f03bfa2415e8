/*
 * Shows the bookmarks held by the collection state as rows and lets the user open, rename or
 * delete the selected one. The rows are only a copy: each action takes the id from the current
 * row, looks the bookmark up in the state again, and after a change Fill rebuilds the whole list.
 * Opening does not show the page here; it records the id and accepts the dialog, leaving the rest
 * to the caller.
 */
#include "shell/bookmarksdialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/collectionstate.h"

CBookmarksDialog::CBookmarksDialog(CCollectionState& state, QWidget* parent) : QDialog(parent), m_state(state) {
    setObjectName(QStringLiteral("bookmarksDialog"));
    setWindowTitle(QStringLiteral("しおりの一覧"));
    resize(620, 380);
    auto* layout = new QVBoxLayout(this);
    m_pList = new QTreeWidget(this);
    m_pList->setObjectName(QStringLiteral("bookmarkList"));
    m_pList->setRootIsDecorated(false);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setHeaderLabels({QStringLiteral("頁"), QStringLiteral("メモ"), QStringLiteral("挟んだ日")});
    m_pList->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_pList->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_pList->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    layout->addWidget(m_pList);

    auto* buttons = new QHBoxLayout;
    m_pOpen = new QPushButton(QStringLiteral("開く(&O)"), this);
    m_pRename = new QPushButton(QStringLiteral("メモを変える(&R)..."), this);
    m_pDelete = new QPushButton(QStringLiteral("削除(&D)"), this);
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    buttons->addWidget(m_pOpen);
    buttons->addWidget(m_pRename);
    buttons->addWidget(m_pDelete);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    m_pOpen->setDefault(true);

    connect(m_pOpen, &QPushButton::clicked, this, &CBookmarksDialog::OpenSelected);
    // The overload is named because RenameSelected also has a form that takes the note; the button
    // needs the one that asks for it.
    connect(m_pRename, &QPushButton::clicked, this, qOverload<>(&CBookmarksDialog::RenameSelected));
    connect(m_pDelete, &QPushButton::clicked, this, &CBookmarksDialog::AskAndDeleteSelected);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pList, &QTreeWidget::itemActivated, this, &CBookmarksDialog::OpenSelected);
    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, &CBookmarksDialog::UpdateButtons);
    // Comes last, since it uses the list and, through UpdateButtons, the three action buttons.
    Fill();
}

// Rebuilds the rows and selects the one with selectId; an empty or unknown id falls back to the
// first row.
void CBookmarksDialog::Fill(const QString& selectId) {
    m_pList->clear();
    QTreeWidgetItem* select = nullptr;
    for (const BookmarkTag& bookmark : m_state.Bookmarks().Items()) {
        QString place = bookmark.page.Label();
        // A bookmark whose page is not valid stays listed, so that it can still be renamed or
        // deleted, though not opened.
        if (!bookmark.page.IsValid()) place += QStringLiteral("（この版にはありません）");
        auto* item = new QTreeWidgetItem(
            m_pList, {place, bookmark.note, bookmark.created.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))});
        // The id travels with the row, since page label and note need not be unique; SelectedId
        // reads it back from the same column and role.
        item->setData(0, Qt::UserRole, bookmark.id);
        item->setToolTip(1, bookmark.note);
        if (bookmark.id == selectId) select = item;
    }
    if (!select && m_pList->topLevelItemCount() > 0) select = m_pList->topLevelItem(0);
    if (select) m_pList->setCurrentItem(select);
    // Called directly because an empty list selects no row, and without a selection change the
    // buttons would stay enabled.
    UpdateButtons();
}

// An empty string stands for no current row, and the callers check for it before they act.
QString CBookmarksDialog::SelectedId() const {
    const QTreeWidgetItem* item = m_pList->currentItem();
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

void CBookmarksDialog::UpdateButtons() {
    const QString id = SelectedId();
    const BookmarkTag* bookmark = id.isEmpty() ? nullptr : m_state.Bookmarks().Find(id);
    m_pOpen->setEnabled(bookmark && bookmark->page.IsValid());
    m_pRename->setEnabled(bookmark != nullptr);
    m_pDelete->setEnabled(bookmark != nullptr);
}

void CBookmarksDialog::OpenSelected() {
    const QString id = SelectedId();
    const BookmarkTag* bookmark = id.isEmpty() ? nullptr : m_state.Bookmarks().Find(id);
    // Activating a row in the list also leads here and does not pass through the button, so its
    // disabled state alone would not stop an invalid page.
    if (!bookmark || !bookmark->page.IsValid()) return;
    // Set before accept(), so that whoever reacts to the acceptance already finds the id.
    m_chosen = id;
    accept();
}

void CBookmarksDialog::RenameSelected() {
    const QString id = SelectedId();
    const BookmarkTag* bookmark = id.isEmpty() ? nullptr : m_state.Bookmarks().Find(id);
    if (!bookmark) return;
    bool ok = false;
    const QString note = QInputDialog::getText(this, QStringLiteral("メモを変える"), bookmark->page.Label(),
                                               QLineEdit::Normal, bookmark->note, &ok);
    // ok tells a cancelled prompt from a note that was emptied on purpose; the empty note is
    // passed on.
    if (ok) RenameSelected(note);
}

// Returns false, with the list untouched, when no row is selected or the state refuses the change.
// Refilling with the same id keeps the renamed row selected.
bool CBookmarksDialog::RenameSelected(const QString& note) {
    const QString id = SelectedId();
    if (id.isEmpty() || !m_state.RenameBookmark(id, note)) return false;
    Fill(id);
    return true;
}

void CBookmarksDialog::AskAndDeleteSelected() {
    const QString id = SelectedId();
    const BookmarkTag* bookmark = id.isEmpty() ? nullptr : m_state.Bookmarks().Find(id);
    if (!bookmark) return;
    QString what = bookmark->page.Label();
    if (!bookmark->note.isEmpty()) what += QStringLiteral("（メモ：%1）").arg(bookmark->note);
    QMessageBox ask(QMessageBox::Question, QStringLiteral("しおりの削除"),
                    QStringLiteral("このしおりを削除しますか？\n%1").arg(what), QMessageBox::NoButton, this);
    ask.setObjectName(QStringLiteral("deleteBookmarkQuestion"));
    QPushButton* yes = ask.addButton(QStringLiteral("削除"), QMessageBox::DestructiveRole);
    // Cancel is the default, so pressing Enter at once deletes nothing.
    ask.setDefaultButton(ask.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole));
    ask.exec();
    // The buttons are custom ones, so the clicked button is compared instead of the result of
    // exec().
    if (ask.clickedButton() == yes) DeleteSelected();
}

void CBookmarksDialog::DeleteSelected() {
    const QString id = SelectedId();
    if (id.isEmpty()) return;
    // The row number must be taken before Fill clears the items. Of three rows, deleting row 1
    // selects the new row 1; deleting row 2 gives min(2, 1), the new last row.
    const int row = m_pList->indexOfTopLevelItem(m_pList->currentItem());
    m_state.DeleteBookmark(id);
    // Without an id this selects the first row, which is then replaced by the choice below.
    Fill();
    // The row below takes the deleted one's place, so that several go one after another.
    if (m_pList->topLevelItemCount() > 0)
        m_pList->setCurrentItem(m_pList->topLevelItem(std::min(row, m_pList->topLevelItemCount() - 1)));
}
