// The real main frame on the fixture collection, offscreen, with message boxes recorded.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "panel/leftform.h"
#include "shell/bookview.h"
#include "shell/mainfrm.h"

class CHtmlCtrl;
class CSortListCtrl;

// What the fixture collection (tests/fixtures/source) holds for these tests.
namespace fixture {
inline const QString kManyRange = QStringLiteral("四書");
inline const QString kManyQuery = QStringLiteral("之");      // 272 pages in 四書: three result pages
inline const QString kSingleQuery = QStringLiteral("兮");    // 59 pages in 詩經 (record 1), 4 in 四書
inline const QString kAbsentQuery = QStringLiteral("明月");  // no page of 詩經
inline const QString kOptionsRange = QStringLiteral("詞");   // main text and annotations
inline const QString kTwoWords = QStringLiteral("人 春");
inline const QString kWildcard = QStringLiteral("春*風");
inline const QString kVariantRange = QStringLiteral("附錄");  // 关关 and 關關 on one page
inline const QString kVariantQuery = QStringLiteral("关关");
inline const QString kThreeHitRange = QStringLiteral("附錄");
inline const QString kThreeHitQuery = QStringLiteral("明月");  // three times on the first page
inline const QString kLongPageRange = QStringLiteral("大學");  // a page of about 1000 characters
inline const QString kLateHitQuery = QStringLiteral("諺");     // once, near that page's end
}  // namespace fixture

class PanelHarness {
public:
    explicit PanelHarness(int width = 1024, int height = 768);
    ~PanelHarness();

    CMainFrame& Frame() { return *m_frame; }
    CLeftForm& Panel() { return *m_frame->m_pLeftForm; }
    CBookView& View() { return *m_frame->GetBookView(); }
    CHtmlCtrl& Field();
    CSortListCtrl& List();
    template <class T>
    T* Control(int id) {
        return Panel().findChild<T*>(QString::number(id));
    }
    QString Text(int id);

    // Message boxes shown since the last call.
    QStringList TakeMessages();

    // Keywords go in as an input method commits them, the way CJK text arrives.
    bool TypeKeywords(const QString& text);
    bool ClearKeywords();
    // Types the keywords, clicks "検索" and waits for the search to finish.
    bool Search(const QString& keywords);
    // Clicks "検索" and waits for the search to finish.
    bool ClickSearch();
    void SelectRecord(uint32_t record);
    void SelectRow(int row);
    bool WaitForLocation(const QString& location);
    QString Location() { return View().GetLocationURL(); }
    // What the status line shows.
    QString StatusText();

    // Catalog helpers.
    // The first record of that name; 0 when there is none.
    uint32_t Record(const QString& name);
    std::vector<uint32_t> Volumes();
    uint32_t FindVolume(uint16_t firstPage, int32_t pages);
    // The stored bytes of the page of a volume (page number as in the catalog).
    QByteArray StoredPage(uint32_t record, int32_t page);

private:
    CMainFrame* m_frame = nullptr;
    QStringList m_messages;
};

QByteArray ReadAll(const QString& path);
int CountAnchors(const QByteArray& html);
QString LocalUrl(const QString& path, const QString& anchor = {});

// Sets up the process (offscreen platform, private profile and working folders, the
// collection) and runs one Qt Test object. The collection is the fixture, or the one
// makeCollection writes into the scratch folder it is given (returning its folder).
int RunPanelTest(int argc, char** argv, QObject* test,
                 const std::function<QString(const QString& scratch)>& makeCollection = {});
