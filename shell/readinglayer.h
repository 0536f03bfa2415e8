// The reader's own layout of the book view's pages (see shell/pagelook.h), wired into
// the window: 表示 > 縦書き (and its toolbar button), 原本の改行, 書体 and 行間; the
// keys and the wheel following the reading direction in vertical mode (the next page
// lies to the left: ← and Page Down read on, → and Page Up go back, turning the page
// at its end); the printed lines of the page shown, read from the collection's
// quvo-lines.dat.
//
// The direction is kept per collection in the profile store ("Reading/<collection
// key>/vertical"); a collection that keeps printed lines (one built from Kanseki
// Repository texts) opens vertical until the user chooses, any other horizontal.
// Typeface, line spacing and the printed lines (one choice per direction; shown in
// vertical mode, not in horizontal, until chosen) are kept for every collection
// under "View/".
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

#include "shell/pagelook.h"
#include "store/printedlines.h"

class CBookView;
class CLeftForm;
class CMainFrame;
class CommandTarget;
class QAction;
class QActionGroup;
class QEvent;
class QMenu;

class CReadingLayer : public QObject {
    Q_OBJECT
public:
    explicit CReadingLayer(CMainFrame* frame);
    ~CReadingLayer() override;

    // The commands join the frame's; the 書体 and 行間 menus join 表示.
    void RegisterCommands(CommandTarget& commands);
    // Keys and wheel in the book view in vertical mode; true when the event was taken.
    bool PreTranslate(QObject* target, QEvent* event);

    // The look of the collection open now.
    const PageLookTag& Look();
    // The collection keeps its printed lines (quvo-lines.dat).
    bool HasPrintedLines();
    void SetVertical(bool vertical);
    void SetPrintedLines(bool shown);
    void SetTypeface(Typeface typeface);
    void SetLineSpacing(LineSpacing spacing);

    // Which way a key reads in that direction: +1 on (the next page), -1 back, 0 not a
    // reading key there.
    static int ReadingStep(int key, bool vertical);
    // One step along the reading direction: the page scrolls, or at its end turns.
    void Step(int direction);

    // Asks the page shown where its current hit stands: done gets "NNNN 1" when it is
    // in view ("NNNN 0" when not), plus its place; empty without a hit.
    void CheckHitInView(std::function<void(const QString&)> done);

signals:
    // A page was laid out: the page script's report (JSON: vertical, notes, pieces,
    // breaks, heads, matched).
    void laidOut(const QString& report);

private:
    CMainFrame* Frame() const { return m_pFrame; }
    CLeftForm* Panel() const;
    CBookView* View() const;
    // Reads the collection's choices once another collection is open.
    void FollowCollection();
    void BeforeNavigate(const QUrl& url);
    void InstallScripts();
    // The settings changed: the page shown is laid out again.
    void Apply(const QString& status);
    void SaveLook();
    void UpdateButton();
    void BuildMenus();
    void AfterLoad(bool ok);
    void TraceHitLater();

    CMainFrame* m_pFrame;
    QString m_collection;  // the collection folder the choices below are of
    QString m_collectionKey;
    CPrintedLinesFile m_lines;
    PageLookTag m_look;
    PrintedLinesTag m_page;  // of the page being shown
    bool m_hasPage = false;
    QUrl m_reloaded;  // a page loaded again because its layout did not run
    QActionGroup* m_pTypefaces = nullptr;
    QActionGroup* m_pSpacings = nullptr;
};
