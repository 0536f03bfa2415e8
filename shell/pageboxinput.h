// The page box of the toolbar takes a page number: typed and sent with Enter, it
// shows that page of the volume; otherwise the box goes on showing "total/current".
#pragma once

#include <QObject>
#include <functional>

class QLineEdit;

class CPageBoxInput : public QObject {
    Q_OBJECT
public:
    // goToPage shows a page of the volume shown (false when it cannot); shownText is
    // what the box shows while nobody types in it.
    CPageBoxInput(QLineEdit* box, std::function<bool(int)> goToPage, std::function<QString()> shownText);

    // The page the typed text asks for: its number, or the number after the last "/"
    // ("111259/12" as the box showed it, edited); false when there is none.
    static bool PageOfText(const QString& text, int& page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Restore();

    QLineEdit* m_box;
    std::function<bool(int)> m_goToPage;
    std::function<QString()> m_shownText;
};
