// Page, volume and hit commands of the main frame and the page slider. Their state
// lives in the navigation panel; pages are shown through its ShowPage.
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "platform/messagebox.h"
#include "res/resources.h"
#include "shell/bookview.h"
#include "shell/leftform_include.h"
#include "shell/mainfrm.h"

namespace {

constexpr int32_t kVolumeLevel = 3;

QTreeWidgetItem* NextSibling(QTreeWidgetItem* item) {
    if (!item) return nullptr;
    QTreeWidgetItem* parent = item->parent();
    QTreeWidget* tree = item->treeWidget();
    const int i = parent ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item);
    return parent ? parent->child(i + 1) : tree->topLevelItem(i + 1);
}

QTreeWidgetItem* PrevSibling(QTreeWidgetItem* item) {
    if (!item) return nullptr;
    QTreeWidgetItem* parent = item->parent();
    QTreeWidget* tree = item->treeWidget();
    const int i = parent ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item);
    if (i <= 0) return nullptr;
    return parent ? parent->child(i - 1) : tree->topLevelItem(i - 1);
}

QTreeWidgetItem* FirstChild(QTreeWidgetItem* item) {
    return item ? item->child(0) : nullptr;
}
QTreeWidgetItem* LastChild(QTreeWidgetItem* item) {
    return item && item->childCount() ? item->child(item->childCount() - 1) : nullptr;
}

QTreeWidgetItem* SelectedItem(const CLeftForm& form) {
    const QList<QTreeWidgetItem*> selected = form.Tree()->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

// The next record of level 3 after the current volume; NodeCount() when there is none.
uint32_t NextVolumeRecord(const CLeftForm& form) {
    uint32_t v = form.m_CurRecord + 1;
    while (v < form.NodeCount() && form.NodeItem(v).level != kVolumeLevel) ++v;
    return std::min(v, form.NodeCount());
}

// The previous record of level 3 before the current volume; 0 when there is none.
uint32_t PrevVolumeRecord(const CLeftForm& form) {
    int64_t v = int64_t(form.m_CurRecord) - 1;
    while (v >= 1 && form.NodeItem(uint32_t(v)).level != kVolumeLevel) --v;
    return v < 1 ? 0 : uint32_t(v);
}

}  // namespace

// ---- Pages ----------------------------------------------------------------------------------

bool CMainFrame::CanPrevPage() const {
    const CLeftForm* form = m_pLeftForm;
    if (!form || form->m_CurRecord == 0) return false;
    return int64_t(form->m_CurPageNo) - form->NodeItem(form->m_CurRecord).curFileName >= 1;
}

bool CMainFrame::CanNextPage() const {
    const CLeftForm* form = m_pLeftForm;
    if (!form || form->m_CurRecord == 0) return false;
    const CatalogRecordTag& r = form->NodeItem(form->m_CurRecord);
    return uint32_t(form->m_CurPageNo - r.curFileName + 1) < uint32_t(r.docNo);
}

static void StepPage(CMainFrame& frame, int step) {
    CLeftForm* form = frame.m_pLeftForm;
    form->m_CurPageNo += step;
    form->ShowPage(form->m_CurRecord, 0, form->m_CurPageNo);
    frame.m_wndToolBar.m_wndSlider.SetPos(form->m_CurPageNo);
    frame.m_wndToolBar.m_wndPageBox.setText(form->PageBoxText());
}

void CMainFrame::OnPrevPage() {
    if (m_pLeftForm) StepPage(*this, -1);
}

void CMainFrame::OnNextPage() {
    if (m_pLeftForm) StepPage(*this, +1);
}

// ---- Volumes --------------------------------------------------------------------------------

bool CMainFrame::CanNextVolume() const {
    const CLeftForm* form = m_pLeftForm;
    return form && form->m_CurRecord != 0 && NextVolumeRecord(*form) < form->NodeCount();
}

bool CMainFrame::CanPrevVolume() const {
    const CLeftForm* form = m_pLeftForm;
    return form && form->m_CurRecord != 0 && PrevVolumeRecord(*form) != 0;
}

// Shows volume v from its first page, then moves the tree selection by the walk; when the
// walk finds no item (the volume lies under another top-level item) the volume's own item
// is selected. Selecting runs the panel's selection handler as a user's choice would.
static void GoToVolume(CMainFrame& frame, uint32_t v, QTreeWidgetItem* walked) {
    CLeftForm* form = frame.m_pLeftForm;
    const CatalogRecordTag& record = form->NodeItem(v);
    form->m_CurRecord = v;
    form->ShowPage(v, 1, 0);
    form->m_CurPageNo = record.curFileName;
    frame.m_wndToolBar.m_wndSlider.SetRange(record.curFileName, int(record.curFileName) + record.docNo - 1,
                                            true);
    frame.m_wndToolBar.m_wndSlider.SetPos(record.curFileName);
    QTreeWidgetItem* item = walked ? walked : form->TreeItem(v);
    if (item) {
        form->Tree()->setCurrentItem(item);
        form->Tree()->scrollToItem(item);
    }
    frame.m_wndToolBar.m_wndPageBox.setText(form->PageBoxText());
}

void CMainFrame::OnNextVolume() {
    CLeftForm* form = m_pLeftForm;
    if (!form) return;
    const uint32_t v = NextVolumeRecord(*form);
    if (v >= form->NodeCount()) {
        ShowMessageBox(this, QStringLiteral("もう最後の巻まで至りました。"));
        return;
    }
    QTreeWidgetItem* selected = SelectedItem(*form);
    QTreeWidgetItem* item = NextSibling(selected);
    if (!item && selected) item = FirstChild(NextSibling(selected->parent()));
    GoToVolume(*this, v, item);
}

void CMainFrame::OnPrevVolume() {
    CLeftForm* form = m_pLeftForm;
    if (!form) return;
    const uint32_t v = PrevVolumeRecord(*form);
    if (v == 0) {
        ShowMessageBox(this, QStringLiteral("これ以上戻れません。もう巻一に至っています。"));
        return;
    }
    QTreeWidgetItem* selected = SelectedItem(*form);
    QTreeWidgetItem* item = PrevSibling(selected);
    if (!item && selected) item = LastChild(PrevSibling(selected->parent()));
    GoToVolume(*this, v, item);
}

// ---- Hits -----------------------------------------------------------------------------------

bool CMainFrame::CanPrevHit() const {
    return m_pLeftForm && m_pLeftForm->m_CurHit - 1 >= 0;
}

bool CMainFrame::CanNextHit() const {
    return m_pLeftForm && m_pLeftForm->m_CurHit + 1 < m_pLeftForm->m_HitCount;
}

static void StepHit(CMainFrame& frame, int step) {
    CLeftForm* form = frame.m_pLeftForm;
    form->m_CurHit += step;
    const QString anchor = QStringLiteral("#%1").arg(form->m_CurHit, 4, 10, QLatin1Char('0'));
    if (CBookView* view = frame.GetBookView()) view->Navigate(form->m_CurResultFile + anchor);
}

void CMainFrame::OnPrevHit() {
    if (m_pLeftForm) StepHit(*this, -1);
}

void CMainFrame::OnNextHit() {
    if (m_pLeftForm) StepHit(*this, +1);
}

// ---- Page slider ----------------------------------------------------------------------------

void CSCrollToolBar::OnHScroll(int code, int pos, QSlider* control) {
    if (control) control->setCursor(LoadResCursor(IDC_SLIDER_CURSOR));
    // The page changes only when the drag or key step ends.
    if (code == SB_ENDSCROLL_CODE && m_pLeftForm && m_pLeftForm->m_CurRecord != 0) {
        const int p = m_wndSlider.GetPos();
        m_pLeftForm->ShowPage(m_pLeftForm->m_CurRecord, 0, p);
        m_pLeftForm->m_CurPageNo = p;
        m_wndPageBox.setText(m_pLeftForm->PageBoxText());
    }
}
