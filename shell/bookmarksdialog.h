// しおりの一覧: the collection's bookmarks with their notes; open one, change its note,
// delete it. Every change is written at once by the collection's state.
#pragma once

#include <QDialog>
#include <QString>

class CCollectionState;
class QPushButton;
class QTreeWidget;

class CBookmarksDialog : public QDialog {
    Q_OBJECT
public:
    CBookmarksDialog(CCollectionState& state, QWidget* parent = nullptr);

    // The bookmark to open once the dialog was accepted; empty when none was chosen.
    const QString& ChosenId() const { return m_chosen; }

    // The actions of the buttons, on the selected row.
    void OpenSelected();
    // Asks for the new note.
    void RenameSelected();
    bool RenameSelected(const QString& note);
    void DeleteSelected();
    // The delete button: asks first, naming the page and the note (a deletion cannot be undone).
    void AskAndDeleteSelected();
    QTreeWidget* List() const { return m_pList; }

private:
    void Fill(const QString& selectId = QString());
    QString SelectedId() const;
    void UpdateButtons();

    CCollectionState& m_state;
    QTreeWidget* m_pList;
    QPushButton* m_pOpen;
    QPushButton* m_pRename;
    QPushButton* m_pDelete;
    QString m_chosen;
};
