// ファイル > 検索結果の書き出し: the whole result (every page, not only the rows
// shown) written as CSV or TSV, with or without every hit in context, by a
// worker thread while a progress dialog offers to cancel.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>

#include "catalog/resultexport.h"
#include "panel/resultsource.h"

class QProgressDialog;
class QThread;
class QWidget;

struct ExportChoiceTag {
    QString path;
    ExportFormat format = ExportFormat::kCsv;
    bool withLines = false;  // one row per hit with its context
};

class CResultExportJob : public QObject {
    Q_OBJECT
public:
    // Asks where to write, the file type choosing the format and whether the
    // lines go with it; remembers the choice for next time. False when cancelled.
    static bool AskForFile(QWidget* parent, const QString& suggestedName, ExportChoiceTag& choice);
    // Starts writing; the job reports finished() and then deletes itself. With a
    // parent window a progress dialog shows after a moment.
    static CResultExportJob* Start(const ResultSourceTag& source, const ExportChoiceTag& choice,
                                   QWidget* progressParent = nullptr);
    void Cancel();

    ~CResultExportJob() override;

signals:
    // How it ended, and a line for the user saying so.
    void finished(ExportStatus status, const QString& message);

private:
    CResultExportJob() = default;
    void OnDone(ExportStatus status, QString error, size_t rows);

    ExportChoiceTag m_choice;
    QThread* m_thread = nullptr;
    QPointer<QProgressDialog> m_progress;  // a child of the window, which may go first
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
};
