/*
 * Asks for a usable collection folder in a modal dialog. ChooseInstead gathers the reason and the
 * folders on offer, runs the dialog and returns the choice. Both the list and the folder dialog
 * end in TryFolder, which alone sets m_chosen and accepts; a folder that fails leaves the dialog
 * open with the new reason in its message.
 */
#include "shell/collectionchooser.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/appconfig.h"
#include "platform/applog.h"
#include "platform/collectionfolder.h"
#include "platform/messagebox.h"

// With no collections to offer, the list is hidden, the open button is disabled, the folder button
// becomes the default and the dialog is half as high.
CCollectionChooser::CCollectionChooser(const QString& problem, const QStringList& collections, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("collectionChooser"));
    setWindowTitle(AppName());
    auto* layout = new QVBoxLayout(this);
    m_message = new QLabel(problem, this);
    m_message->setObjectName(QStringLiteral("chooserMessage"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_message);
    auto* listLabel = new QLabel(collections.isEmpty() ? QStringLiteral("開けるコレクションを選んで下さい。")
                                                       : QStringLiteral("開くコレクションを選んで下さい："),
                                 this);
    layout->addWidget(listLabel);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("chooserList"));
    for (const QString& folder : collections) {
        auto* item = new QListWidgetItem(
            QStringLiteral("%1　（%2）").arg(QDir(folder).dirName(), QDir::toNativeSeparators(folder)), m_list);
        // The item carries the whole path, since its visible text is made for reading and is not
        // parsed back.
        item->setData(Qt::UserRole, folder);
    }
    m_list->setVisible(!collections.isEmpty());
    // OpenSelected works on the current row, so the open button has something to act on from the
    // start.
    if (!collections.isEmpty()) m_list->setCurrentRow(0);
    layout->addWidget(m_list);

    auto* buttons = new QDialogButtonBox(this);
    m_open = buttons->addButton(QStringLiteral("開く"), QDialogButtonBox::AcceptRole);
    m_open->setObjectName(QStringLiteral("chooserOpen"));
    m_open->setEnabled(!collections.isEmpty());
    QPushButton* choose = buttons->addButton(QStringLiteral("フォルダを選ぶ…"), QDialogButtonBox::ActionRole);
    choose->setObjectName(QStringLiteral("chooserFolder"));
    QPushButton* quit = buttons->addButton(QStringLiteral("終了"), QDialogButtonBox::RejectRole);
    quit->setObjectName(QStringLiteral("chooserQuit"));
    layout->addWidget(buttons);
    connect(m_open, &QPushButton::clicked, this, &CCollectionChooser::OpenSelected);
    connect(choose, &QPushButton::clicked, this, &CCollectionChooser::ChooseFolder);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &CCollectionChooser::OpenSelected);
    (collections.isEmpty() ? choose : m_open)->setDefault(true);
    resize(560, collections.isEmpty() ? 160 : 320);
}

QStringList CCollectionChooser::OfferedCollections() {
    QStringList folders = RecentCollections();
    const QString installed = InstalledFilesDir(QCoreApplication::applicationDirPath());
    // The sample is only a candidate here; the check below drops it when the folder is no
    // collection.
    if (!installed.isEmpty()) folders << installed + QStringLiteral("/sample");
    QStringList offered;
    for (const QString& folder : folders) {
        // Cleaning comes before the comparison, so "/a/b/" and "/a/./b" are offered once, as
        // "/a/b".
        const QString clean = QDir::cleanPath(folder);
        if (IsCollectionDir(clean) && !offered.contains(clean)) offered << clean;
    }
    return offered;
}

// An empty message from the check means that the folder can be opened.
bool CCollectionChooser::TryFolder(const QString& folder) {
    const QString problem = NotACollectionMessage(folder);
    if (!problem.isEmpty()) {
        m_message->setText(problem);
        qCWarning(lcQuvo).noquote() << problem;
        return false;
    }
    // Stored before accept(), because the caller reads it as soon as exec() returns. The absolute
    // form no longer depends on the working directory.
    m_chosen = QDir(folder).absolutePath();
    accept();
    return true;
}

void CCollectionChooser::OpenSelected() {
    // The folder is checked again at this moment, as it may have changed since the list was
    // filled. Without a current item nothing happens.
    if (QListWidgetItem* item = m_list->currentItem()) TryFolder(item->data(Qt::UserRole).toString());
}

void CCollectionChooser::ChooseFolder() {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("コレクションを開く"),
                                                             QDir::homePath());
    // A cancelled folder dialog gives an empty string, and the chooser simply stays open.
    if (!folder.isEmpty()) TryFolder(folder);
}

QString CCollectionChooser::ChooseInstead(const QString& folder) {
    const QString problem = NotACollectionMessage(folder);
    qCWarning(lcQuvo).noquote() << problem;
    CCollectionChooser chooser(problem, OfferedCollections());
    return chooser.exec() == QDialog::Accepted ? chooser.ChosenFolder() : QString();
}
