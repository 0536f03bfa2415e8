/*
 * Asks where and in which form to save a search result, then writes it on a worker thread while a
 * dialog shows progress. AskForFile fills the choice that Start takes; Start creates the job, its
 * dialog and its thread. The worker shares only the cancel flag directly and sends progress and
 * its outcome as queued calls, so the dialog is touched only on the job's own thread. OnDone comes
 * last: it waits for the thread, emits finished with a message for the reader and deletes the job.
 * That thread therefore needs a running event loop.
 */
#include "panel/resultexportjob.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <iterator>

#include "catalog/concordance.h"
#include "platform/trace.h"
#include "store/filelist.h"

namespace {

// One entry of the save dialog's type list. The filter text is also how a choice is recognised
// again, so no two entries may share it.
struct FileType {
    QString filter;
    ExportFormat format;
    bool withLines;
    const char* suffix;
};

// The position in this table is what the settings remember, so a new order would change the
// meaning of a stored choice. New types belong at the end.
const FileType kFileTypes[] = {
    {QStringLiteral("CSV 頁ごと (*.csv)"), ExportFormat::kCsv, false, "csv"},
    {QStringLiteral("CSV 用例つき・該当箇所ごと (*.csv)"), ExportFormat::kCsv, true, "csv"},
    {QStringLiteral("TSV 頁ごと (*.tsv *.txt)"), ExportFormat::kTsv, false, "tsv"},
    {QStringLiteral("TSV 用例つき・該当箇所ごと (*.tsv *.txt)"), ExportFormat::kTsv, true, "tsv"},
};
const QString kTypeKey = QStringLiteral("Results/exportType");
const QString kFolderKey = QStringLiteral("Results/exportFolder");

constexpr size_t kProgressStep = 256;  // pages between two reports to the window

}  // namespace

// Returns false when the dialog is dismissed, with choice and the settings left as they were.
bool CResultExportJob::AskForFile(QWidget* parent, const QString& suggestedName, ExportChoiceTag& choice) {
    QSettings settings;
    // Keeps a stored index inside the table: 7 becomes 3 and -1 becomes 0, as does text that is no
    // number.
    const int last = std::clamp(settings.value(kTypeKey, 0).toInt(), 0, int(std::size(kFileTypes)) - 1);
    QString folder = settings.value(kFolderKey).toString();
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QFileDialog dialog(parent, QStringLiteral("検索結果の書き出し"), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const FileType& type : kFileTypes) filters << type.filter;
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(kFileTypes[last].filter);
    dialog.setDefaultSuffix(QString::fromLatin1(kFileTypes[last].suffix));
    dialog.selectFile(suggestedName + QLatin1Char('.') + QString::fromLatin1(kFileTypes[last].suffix));
    // The default suffix has to follow the filter, or a name typed without one would get the
    // suffix of the type selected at the start.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        for (const FileType& type : kFileTypes) {
            if (type.filter == filter) dialog.setDefaultSuffix(QString::fromLatin1(type.suffix));
        }
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    // The type offered at the start stands if the dialog reports a filter that matches no entry.
    int chosen = last;
    for (int i = 0; i < int(std::size(kFileTypes)); ++i) {
        if (kFileTypes[i].filter == dialog.selectedNameFilter()) chosen = i;
    }
    choice.path = dialog.selectedFiles().first();
    choice.format = kFileTypes[chosen].format;
    choice.withLines = kFileTypes[chosen].withLines;
    settings.setValue(kTypeKey, chosen);
    settings.setValue(kFolderKey, QFileInfo(choice.path).absolutePath());
    return true;
}

// The job has no parent and deletes itself after finished, so the caller must not delete it or
// keep the pointer beyond that. A caller on the job's thread can still connect to finished after
// this returns, because OnDone is queued.
CResultExportJob* CResultExportJob::Start(const ResultSourceTag& source, const ExportChoiceTag& choice,
                                          QWidget* progressParent) {
    auto* job = new CResultExportJob;
    job->m_choice = choice;
    const size_t pageCount = source.results ? source.results->size() : 0;
    if (progressParent) {
        job->m_progress = new QProgressDialog(QStringLiteral("検索結果を書き出しています…"),
                                              QStringLiteral("中止"), 0, int(pageCount), progressParent);
        job->m_progress->setWindowTitle(QStringLiteral("検索結果の書き出し"));
        job->m_progress->setWindowModality(Qt::WindowModal);
        job->m_progress->setMinimumDuration(300);
        // Reaching the last page must not close or reset the dialog, since the file is still to be
        // committed. OnDone hides it.
        job->m_progress->setAutoClose(false);
        job->m_progress->setAutoReset(false);
        job->m_progress->setValue(0);
        connect(job->m_progress, &QProgressDialog::canceled, job, &CResultExportJob::Cancel);
    }
    // The worker reads the flag through its own copy of the handle and so never goes through the
    // job for it.
    auto cancel = job->m_cancel;
    trace::Mark("export-started", choice.withLines ? QStringLiteral("lines") : QStringLiteral("pages"));
    // The worker owns its file and page store; the window only hears of progress.
    job->m_thread = QThread::create([job, cancel, source, choice] {
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a
        // cancelled or failed export leaves an existing file as it was.
        QSaveFile file(choice.path);
        // Failure is the starting value, so the paths that never reach ExportResults report it
        // without setting it.
        ExportStatus status = ExportStatus::kWriteFailed;
        QString error;
        size_t rows = 0;
        if (!file.open(QIODevice::WriteOnly)) {
            error = file.errorString();
        } else {
            // Declared before the concordance, which is built on it, so that it is destroyed after
            // it.
            std::unique_ptr<CFileList> store;
            std::unique_ptr<CConcordance> concordance;
            if (choice.withLines) {
                store = OpenPageStore();
                if (store) {
                    concordance = std::make_unique<CConcordance>(*store, source.keywords, source.target,
                                                                 ResultEntries(*source.results));
                }
            }
            // A missing concordance is an error only when lines were asked for; a page export
            // passes null on purpose.
            if (choice.withLines && !concordance) {
                error = QStringLiteral("頁を読めませんでした");
            } else {
                const std::vector<SearchNodeTag> none;
                const auto& results = source.results ? *source.results : none;
                status = ExportResults(
                    results, {choice.format, concordance.get()},
                    [&](std::string_view bytes) {
                        // Counts line feeds, the header's included: 40 result lines give 41.
                        for (char c : bytes) rows += c == '\n';
                        return file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
                    },
                    [&](size_t done, size_t count) {
                        // With a call after each page, 600 pages are reported at 256, 512 and 600.
                        // The end is always reported, so the bar can fill up.
                        if (done % kProgressStep == 0 || done == count) {
                            QMetaObject::invokeMethod(
                                job, [job, done] {
                                    if (job->m_progress) job->m_progress->setValue(int(done));
                                },
                                Qt::QueuedConnection);
                        }
                        // False asks ExportResults to stop, so a cancel takes effect at the next
                        // progress call.
                        return !*cancel;
                    });
                // Only the commit puts the file in place, so an export counts as done only once
                // that has succeeded too.
                if (status == ExportStatus::kDone && !file.commit()) status = ExportStatus::kWriteFailed;
                if (status == ExportStatus::kWriteFailed && error.isEmpty()) error = file.errorString();
            }
            if (status != ExportStatus::kDone) file.cancelWriting();
        }
        // Posted after all progress calls to the same object, so OnDone runs when they have been
        // handled.
        QMetaObject::invokeMethod(
            job, [job, status, error, rows] { job->OnDone(status, error, rows); }, Qt::QueuedConnection);
    });
    connect(job->m_thread, &QThread::finished, job->m_thread, &QObject::deleteLater);
    job->m_thread->start(QThread::LowPriority);
    return job;
}

void CResultExportJob::Cancel() {
    *m_cancel = true;
}

CResultExportJob::~CResultExportJob() {
    delete m_progress.data();
}

void CResultExportJob::OnDone(ExportStatus status, QString error, size_t rows) {
    // The worker has posted its last word: it is ending, wait for it so nothing outlives the job.
    if (m_thread) m_thread->wait();
    m_thread = nullptr;
    if (m_progress) {
        // Hidden at once, because deleteLater acts only when control is back in the event loop.
        m_progress->hide();
        m_progress->deleteLater();
    }
    const QString name = QDir::toNativeSeparators(m_choice.path);
    switch (status) {
        case ExportStatus::kDone:
            // This count includes the header line; the message to the reader leaves it out.
            trace::Mark("export-done", QString::number(rows));
            // The header row is not a result row.
            emit finished(status, QStringLiteral("%1 に %L2 行を書き出しました。").arg(name).arg(rows > 0 ? rows - 1 : 0));
            break;
        case ExportStatus::kCancelled:
            emit finished(status, QStringLiteral("%1 への書き出しを中止しました。ファイルは書き換えていません。").arg(name));
            break;
        case ExportStatus::kWriteFailed:
            emit finished(status, QStringLiteral("%1 に書き出せませんでした：%2").arg(name, error));
            break;
    }
    deleteLater();
}
