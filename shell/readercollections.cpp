// Opening another collection, and the recent list of the ファイル menu.
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QSettings>
#include <QWebEngineHistory>

#include "panel/leftform.h"
#include "platform/appconfig.h"
#include "platform/collectionfolder.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "platform/trace.h"
#include "shell/bookview.h"
#include "shell/mainfrm.h"
#include "shell/readerstate.h"

// ---- Other collections ----------------------------------------------------------------------

void CReaderState::AddRecent(const QString& folder) {
    m_recent.Load(OpenProfile());  // another reader may have added one
    m_recent.Add(folder);
    QSettings profile = OpenProfile();
    m_recent.Save(profile);
    profile.sync();
    FillRecentMenu();
}

void CReaderState::FillRecentMenu() {
    if (!m_pRecentMenu) return;
    m_pRecentMenu->clear();
    const QString current = QDir::cleanPath(GetAppConfig().dataDir);
    int n = 0;
    for (const QString& folder : m_recent.Folders()) {
        QAction* action = m_pRecentMenu->addAction(
            QStringLiteral("&%1 %2  (%3)").arg(++n).arg(QDir(folder).dirName(), QDir::toNativeSeparators(folder)));
        action->setEnabled(QDir::cleanPath(folder) != current);
        connect(action, &QAction::triggered, this, [this, folder] { OpenCollection(folder); });
    }
    m_pRecentMenu->setEnabled(n > 0);
}

void CReaderState::OnOpenCollection() {
    QDir start(GetAppConfig().dataDir);
    start.cdUp();
    const QString folder = QFileDialog::getExistingDirectory(m_pFrame, QStringLiteral("コレクションを開く"),
                                                             start.absolutePath());
    if (!folder.isEmpty()) OpenCollection(folder);
}

bool CReaderState::OpenCollection(const QString& folder) {
    if (!IsCollectionDir(folder)) {
        // Which folder it was and what it lacks; the collection open now stays.
        ShowMessageBox(m_pFrame, NotACollectionMessage(folder) +
                                     QStringLiteral("\n（開いているコレクション「%1」はそのままです）")
                                         .arg(Panel()->CollectionName()));
        if (m_recent.Folders().contains(QDir::cleanPath(QDir(folder).absolutePath()))) {
            m_recent.Remove(folder);
            QSettings profile = OpenProfile();
            m_recent.Save(profile);
            FillRecentMenu();
        }
        return false;
    }
    SaveSession();
    m_state.Close();
    m_history.Clear();
    m_bOffered = false;
    m_pOffer->hide();
    SetDataDir(folder);
    Panel()->ReopenCollection();
    AddRecent(GetAppConfig().dataDir);
    OpenState();
    // Back where the reader was in that collection.
    RestoreSession();
    // The browser's own list of visited files belongs to the other collection (our
    // history is the reader's): it would only grow with every switch.
    View()->history()->clear();
    m_pFrame->Commands().UpdateCommandUI();
    ShowStatus(QStringLiteral("コレクション「%1」を開きました").arg(Panel()->CollectionName()));
    trace::Mark("collection", GetAppConfig().dataDir);
    return true;
}
