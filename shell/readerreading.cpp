// Reading in the reader: the text size, going to a page by number, and the offer to
// read on into the next volume.
#include <QInputDialog>
#include <QPushButton>

#include "panel/leftform.h"
#include "platform/profile.h"
#include "platform/trace.h"
#include "shell/bookview.h"
#include "shell/mainfrm.h"
#include "shell/readerstate.h"

// ---- Text size ------------------------------------------------------------------------------

void CReaderState::ApplyZoom() {
    if (CBookView* view = View(); view && !qFuzzyCompare(view->zoomFactor(), m_zoom.Factor()))
        view->setZoomFactor(m_zoom.Factor());
}

void CReaderState::SaveZoom() {
    QSettings profile = OpenProfile();
    m_zoom.Save(profile);
    profile.sync();
    ApplyZoom();
    ShowStatus(QStringLiteral("文字の大きさ：%1%").arg(m_zoom.Percent()));
    m_pFrame->Commands().UpdateCommandUI();
}

void CReaderState::ZoomLarger() {
    if (m_zoom.Larger()) SaveZoom();
}

void CReaderState::ZoomSmaller() {
    if (m_zoom.Smaller()) SaveZoom();
}

void CReaderState::ZoomReset() {
    if (m_zoom.Reset()) SaveZoom();
}

// ---- Go to page -----------------------------------------------------------------------------

void CReaderState::OnGoToPage() {
    const ShownPageTag shown = Panel()->ShownPage();
    if (!shown.HasVolume()) return;
    QInputDialog dialog(m_pFrame);
    dialog.setObjectName(QStringLiteral("jumpDialog"));
    dialog.setWindowTitle(QStringLiteral("ジャンプ"));
    dialog.setLabelText(QStringLiteral("頁番号（この巻は %1〜%2 頁）：")
                            .arg(shown.firstPage)
                            .arg(shown.firstPage + shown.pageCount - 1));
    dialog.setInputMode(QInputDialog::IntInput);
    // Any number may be typed: one the volume lacks gets the usual message.
    dialog.setIntRange(-999999, 999999);
    dialog.setIntValue(shown.page);
    dialog.setOkButtonText(QStringLiteral("表示"));
    dialog.setCancelButtonText(QStringLiteral("キャンセル"));
    if (dialog.exec() == QDialog::Accepted) GoToPage(dialog.intValue());
}

bool CReaderState::GoToPage(int page) {
    return Panel()->GoToPage(page);
}

// ---- Reading on -----------------------------------------------------------------------------

void CReaderState::OfferNextVolume() {
    CLeftForm* panel = Panel();
    const uint32_t next = panel->NextVolumeRecord();
    if (next == 0) return;
    m_bOffered = true;
    m_offeredEntry = panel->m_CurEntry;
    const QStringList path = panel->RecordPath(next);
    m_pOfferButton->setText(QStringLiteral("次の巻「%1」へ進む").arg(path.join(QStringLiteral(" › "))));
    m_pOffer->show();  // the focus stays: 次の頁 or Page Down again goes on as well
}

bool CReaderState::IsNextVolumeOffered() const {
    return m_bOffered && Panel()->m_CurEntry == m_offeredEntry;
}

void CReaderState::AcceptNextVolume() {
    m_bOffered = false;
    m_pOffer->hide();
    const uint32_t next = Panel()->NextVolumeRecord();
    if (next != 0) Panel()->GoToVolume(next);
    if (View()) View()->setFocus(Qt::OtherFocusReason);
}
