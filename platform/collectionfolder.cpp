/*
 * Explains to the user why a folder cannot be opened as a collection. IsCollectionDir decides
 * whether there is anything to explain; if so, LookAt reduces the folder's contents to a few flags
 * and NotACollectionMessage picks the sentence that fits them.
 */
#include "platform/collectionfolder.h"

#include <QDir>
#include <QFileInfo>

#include "platform/appconfig.h"

namespace {

// The same two names that IsCollectionDir tests. They must stay in step, or the list of missing
// files below could come out empty.
const QString kCatalog = QStringLiteral("quvo.dir");
const QString kPageList = QStringLiteral("Index-fl.h");

// What the folder holds, as far as telling what it is goes.
struct FolderLook {
    bool empty = true;
    bool collectionFiles = false;  // quvo.dir or an Index file
    bool sourceLike = false;       // subfolders, volume texts or variants.txt
    bool programs = false;         // the reader's own folder (quvo-cli beside it)
};

// Judges by the names and kinds of the direct entries; no file is opened. Flags only ever get set,
// so the order of the entries does not matter.
FolderLook LookAt(const QString& folder) {
    FolderLook look;
    // Hidden entries are asked for so that a folder holding only dot files is not called empty;
    // "." and ".." are left out because they would make every folder look filled.
    const QFileInfoList items = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& item : items) {
        look.empty = false;
        const QString name = item.fileName();
        if (name == QLatin1String("quvo-cli") || name == QLatin1String("quvo-cli.exe")) {
            // Installed beside the reader, which also ships a variant table and
            // subfolders of its own: not a source to build from.
            look.programs = true;
        } else if (name == kCatalog || name.startsWith(QLatin1String("Index"))) {
            // One such name is enough, which is why a half-built collection is recognized as one.
            look.collectionFiles = true;
        } else if (item.isDir() || name == QLatin1String("variants.txt") ||
                   (name.endsWith(QLatin1String(".txt")) && name != QLatin1String("yitizi.txt"))) {
            // yitizi.txt does not count: a folder holding only that file sets no flag but empty =
            // false and gets the general message.
            look.sourceLike = true;
        }
    }
    return look;
}

}  // namespace

QString NotACollectionMessage(const QString& folder, const QString& part) {
    // An empty result means the folder is a collection.
    if (IsCollectionDir(folder)) return QString();
    const QString shown = QDir::toNativeSeparators(folder);
    const QString subject = part.isEmpty() ? QStringLiteral("「%1」").arg(shown)
                                           : QStringLiteral("「%1」（%2）").arg(shown, part);
    const QFileInfo info(folder);
    QString what;
    if (folder.isEmpty()) {
        // Returned whole, since there is no folder name to put into the common sentence at the
        // end.
        return QStringLiteral("コレクションのフォルダが指定されていません。コレクションを選んで下さい。");
    } else if (!info.exists()) {
        what = QStringLiteral("というフォルダはありません。");
    } else if (!info.isDir()) {
        what = QStringLiteral("はフォルダではなくファイルです。コレクションのフォルダを選んで下さい。");
    } else {
        const FolderLook look = LookAt(folder);
        const QDir dir(folder);
        // The order matters: the program folder has subfolders and a variant table of its own, so
        // it must be recognized before the test for source texts. Any collection file rules out
        // both and leads to the last branch.
        if (look.empty) {
            what = QStringLiteral("は空のフォルダです。コレクション（quvo.dir と Index-fl.h などのファイル）がありません。");
        } else if (!look.collectionFiles && look.programs) {
            what = QStringLiteral("はプログラムのフォルダで、コレクションはありません。コレクションのフォルダを選んで下さい。");
        } else if (!look.collectionFiles && look.sourceLike) {
            what = QStringLiteral(
                "はコレクションの元のテキストのようです。quvo-cli build %1 出力先 で変換してから、出力先を開いて下さい。")
                       .arg(shown);
        } else if (!look.collectionFiles) {
            what = QStringLiteral("にはコレクションのファイル（quvo.dir と Index-fl.h など）がありません。");
        } else {
            // At least one of the two is absent, or IsCollectionDir would have ended this earlier.
            // With Index-fl.h alone the list is "quvo.dir"; with only some other Index file both
            // names are joined.
            QStringList missing;
            for (const QString& file : {kCatalog, kPageList})
                if (!dir.exists(file)) missing << file;
            what = QStringLiteral("には %1 がありません。コレクションが壊れているか、作りかけです。作り直して下さい。")
                       .arg(missing.join(QStringLiteral(" と ")));
        }
    }
    // Both values go into one arg call, which fills the markers in a single pass, so a "%2" inside
    // a folder name stays as it is.
    return QStringLiteral("コレクションを開けません：%1%2").arg(subject, what);
}
