// The panel's contents tree: the catalog read into it, the range chosen in it, and a
// page of a volume shown from it.
#include <QBitmap>
#include <QDir>
#include <QLabel>
#include <QToolButton>
#include <QTreeWidget>
#include <fstream>

#include "panel/leftform.h"
#include "panel/leftformparts.h"
#include "platform/appconfig.h"
#include "platform/applog.h"
#include "platform/messagebox.h"
#include "platform/trace.h"
#include "res/resources.h"

using namespace leftform;

namespace {

// Tree images: a closed book normally, an open book when selected.
constexpr int kBitmapClosedBook = 160;
constexpr int kBitmapOpenBook = 159;

}  // namespace

void CLeftForm::UseAsRange(uint32_t record) {
    QTreeWidgetItem* item = TreeItem(record);
    if (!item) return;
    SelectRangeItem(item);
    SetRange(item);
    trace::Mark("range-set", m_RangePath);
}

void CLeftForm::SelectRangeItem(QTreeWidgetItem* item) {
    {
        const QSignalBlocker blocker(m_pTree);
        m_pTree->setCurrentItem(item);
    }
    m_pTree->scrollToItem(item);
}

void CLeftForm::OnTreeItemClicked(QTreeWidgetItem* item) {
    // A new selection was handled as it changed; a click on the chosen item again
    // goes back to its first page when the reading has moved on from it.
    if (!item || !item->isSelected() || item == m_pCollectionItem) return;
    const uint32_t r = item->data(0, Qt::UserRole).toUInt();
    if (IsVolume(r) && r != m_CurRecord) ShowPage(r, 1, 0);
}

// ---- Contents -------------------------------------------------------------------------------

QString CLeftForm::CollectionName() const {
    const QString name = QDir(GetAppConfig().dataDir).dirName();
    return name.isEmpty() ? QStringLiteral("コレクション") : name;
}

void CLeftForm::ReadCatalog() {
    // The listing goes to the per-user cache folder, beside the log, for bug reports; it
    // exists even when the catalog is missing.
    const std::filesystem::path listing(CatalogListingPath().toStdU16String());
    std::ofstream(listing, std::ios::trunc);
    m_Catalog.Load(DataFolder() / "quvo.dir");
    m_Catalog.WriteListingFile(listing);

    // Magenta is the artwork's transparent colour.
    auto masked = [](int bitmap) {
        QPixmap pixmap = QPixmap::fromImage(LoadResBitmap(bitmap));
        pixmap.setMask(pixmap.createMaskFromColor(QColor(255, 0, 255)));
        return pixmap;
    };
    QIcon icon;
    icon.addPixmap(masked(kBitmapClosedBook), QIcon::Normal);
    icon.addPixmap(masked(kBitmapOpenBook), QIcon::Selected);
    const QSignalBlocker blocker(m_pTree);
    m_TreeMarks.Forget();
    m_pTree->clear();
    m_TreeMarks.Attach(m_pTree, QIcon(masked(kBitmapOpenBook)));
    m_pCollectionItem = nullptr;
    m_TreeItems.assign(m_Catalog.NodeCount(), nullptr);
    // The whole collection, above the categories.
    if (m_Catalog.RecordCount() > 0) {
        m_pCollectionItem = new QTreeWidgetItem(QStringList(CollectionName()));
        m_pCollectionItem->setIcon(0, icon);
        m_pCollectionItem->setData(0, Qt::UserRole, uint(kWholeCollection));
        m_pCollectionItem->setToolTip(0, QStringLiteral("コレクション全体"));
        m_pTree->addTopLevelItem(m_pCollectionItem);
    }
    for (uint32_t r = 1; r < m_Catalog.NodeCount(); ++r) {
        const uint32_t parentRecord = m_Catalog.TreeParentRecord(r);
        QTreeWidgetItem* parent = parentRecord ? m_TreeItems[parentRecord] : m_pCollectionItem;
        auto* item = new QTreeWidgetItem(QStringList(FromU16(m_Catalog.Record(r).Name())));
        item->setIcon(0, icon);
        item->setData(0, Qt::UserRole, r);
        if (parent) {
            parent->addChild(item);
        } else {
            m_pTree->addTopLevelItem(item);
        }
        m_TreeItems[r] = item;
    }

    // Volumes: records with pages and no children, found by entry for result pages.
    m_IsVolume.assign(m_Catalog.NodeCount(), false);
    m_Volumes.clear();
    std::vector<const ContentsNodeTag*> volumeNodes;
    for (uint32_t r = 1; r < m_Catalog.NodeCount(); ++r) {
        const ContentsNodeTag* node = m_Catalog.NodeForRecord(r);
        if (!node || m_TreeItems[r]->childCount() != 0 || m_Catalog.Record(r).docNo <= 0) continue;
        m_IsVolume[r] = true;
        m_Volumes.push_back(r);
        volumeNodes.push_back(node);
    }
    m_pVolumeFinder = std::make_unique<RunFinder>(std::move(volumeNodes));

    // The whole collection is the range at start.
    if (m_pCollectionItem) {
        m_pCollectionItem->setExpanded(true);
        m_pTree->setCurrentItem(m_pCollectionItem);
        SetRange(m_pCollectionItem);
    } else {
        m_RangeItem = 0;
        m_RangePath.clear();
        m_pRangeLabel->setText(QStringLiteral("（目録がありません）"));
        m_pRangeWhole->setEnabled(false);
    }
}

QTreeWidgetItem* CLeftForm::TreeItem(uint32_t record) const {
    if (record == kWholeCollection) return m_pCollectionItem;
    return record < m_TreeItems.size() ? m_TreeItems[record] : nullptr;
}

bool CLeftForm::IsVolume(uint32_t record) const {
    return record < m_IsVolume.size() && m_IsVolume[record];
}

uint32_t CLeftForm::VolumeOfEntry(uint32_t entry) const {
    if (!m_pVolumeFinder) return 0;
    const ContentsNodeTag* node = m_pVolumeFinder->First(entry + 1);
    return node ? node->record : 0;
}

QStringList CLeftForm::RecordPath(uint32_t record) const {
    QStringList path;
    for (QTreeWidgetItem* item = TreeItem(record); item && item != m_pCollectionItem; item = item->parent())
        path.prepend(item->text(0));
    return path;
}

void CLeftForm::SetRange(QTreeWidgetItem* item) {
    m_RangeItem = uint16_t(item->data(0, Qt::UserRole).toUInt());
    m_TreeMarks.MarkRange(item);
    m_pRangeWhole->setEnabled(item != m_pCollectionItem);
    if (item == m_pCollectionItem) {
        m_RangePath = item->text(0);
        m_pRangeLabel->setText(QStringLiteral("%1（全体）").arg(m_RangePath));
        m_pRangeLabel->setToolTip(QStringLiteral("コレクション全体を検索します"));
        return;
    }
    m_RangePath = RecordPath(m_RangeItem).join(QStringLiteral(" › "));
    m_pRangeLabel->setText(m_RangePath);
    m_pRangeLabel->setToolTip(m_RangePath);
}

QString CLeftForm::PageBoxText() const {
    return QStringLiteral("%1/%2").arg(m_Index.GetTotal()).arg(m_CurPageNo);
}

void CLeftForm::OnSelchangedTree() {
    const QList<QTreeWidgetItem*> selected = m_pTree->selectedItems();
    if (selected.isEmpty()) return;
    QTreeWidgetItem* item = selected.first();
    SetRange(item);
    if (item->childCount() != 0 || item == m_pCollectionItem) return;
    const uint32_t r = item->data(0, Qt::UserRole).toUInt();
    if (IsVolume(r)) ShowPage(r, 1, 0);
}

bool CLeftForm::ShowPage(uint32_t record, int mode, int32_t page) {
    if (!m_Catalog.IsRecord(record)) return false;
    trace::Mark("page-requested", QStringLiteral("contents"));
    const CatalogRecordTag& r = m_Catalog.Record(record);
    if (mode == 1) page = r.curFileName;
    // Look the page up before touching the file: the view may be showing it. A page
    // found past the volume's own entries belongs to another volume.
    const uint32_t first = uint32_t(r.docID) - 1;
    int32_t entry = 0;
    std::string bytes;
    if (!m_Index.FindEntryByPage(first, page, entry) || uint32_t(entry) - first >= uint32_t(r.docNo)) {
        ShowMessageBox(this, QStringLiteral("この巻に %1 頁は見つかりません。").arg(page));
        return false;
    }
    // A page of the current result keeps its marks, however it is reached; it opens at its top.
    if (IsResultEntry(uint32_t(entry))) {
        if (!ShowResultEntry(uint32_t(entry), m_LastSearch, -1)) return false;
        if (m_CurRecord != record || m_CurPageNo != page) {  // numbered otherwise than by position
            m_CurRecord = record;
            m_CurPageNo = page;
            emit pageShown();
        }
        return true;
    }
    if (!m_Index.ReadEntry(uint32_t(entry), bytes)) {
        ShowMessageBox(this, QStringLiteral("%1 頁を読めませんでした。").arg(page));
        return false;
    }
    if (!WriteFile(m_TempPageFile, bytes)) return false;
    m_CurRecord = record;
    m_CurPageNo = page;
    m_CurEntry = uint32_t(entry);
    m_bResultShown = false;
    m_ShownFile = m_TempPageFile;
    m_ShownTitle = PageTitle(bytes);
    emit navigateRequested(m_TempPageFile);
    emit pageShown();
    return true;
}
