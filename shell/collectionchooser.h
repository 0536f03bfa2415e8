// When the reader is started on a folder that holds no collection: the reason,
// the collections opened lately (and the installed sample) that still are ones,
// and a way to choose another folder, instead of an empty window.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

class CCollectionChooser : public QDialog {
    Q_OBJECT
public:
    // problem: why the folder given cannot be opened (NotACollectionMessage).
    // collections: folders to offer, each a collection.
    CCollectionChooser(const QString& problem, const QStringList& collections, QWidget* parent = nullptr);

    // The collection chosen once the dialog was accepted.
    QString ChosenFolder() const { return m_chosen; }
    // The collections worth offering: the recent ones, then the installed sample,
    // those that still are collections, each once.
    static QStringList OfferedCollections();
    // Asks for a collection in place of folder, which is none; empty when the user
    // would rather end the program.
    static QString ChooseInstead(const QString& folder);

    // Accepts the folder when it is a collection; else says why in the dialog.
    bool TryFolder(const QString& folder);

private:
    void OpenSelected();
    void ChooseFolder();

    QLabel* m_message = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_open = nullptr;
    QString m_chosen;
};
