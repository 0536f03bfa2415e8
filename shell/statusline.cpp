#include "shell/statusline.h"

#include <QLabel>

namespace {

const QString kSeparator = QStringLiteral(" › ");

}  // namespace

StatusTextsTag StatusTexts(const ShownPageTag& shown) {
    StatusTextsTag texts;
    if (!shown.IsShown()) return texts;
    if (shown.HasVolume()) {
        texts.place = shown.path.join(kSeparator);
        texts.position = QStringLiteral("%1 / %2 頁").arg(shown.Position()).arg(shown.pageCount);
        // Volumes numbered from elsewhere than 1: the page number a citation needs.
        if (shown.page != shown.Position()) texts.position += QStringLiteral("（%1頁）").arg(shown.page);
    }
    if (!shown.title.isEmpty() && shown.title != shown.Volume()) texts.title = shown.title;
    if (shown.isResult) {
        // At the page's top (reached by reading on), before its first hit: how many there are.
        texts.hits = shown.hitCount <= 0 ? QStringLiteral("この頁の該当箇所は表示できません")
                     : shown.hit < 0     ? QStringLiteral("該当 %1 箇所（F3 で最初へ）").arg(shown.hitCount)
                                         : QStringLiteral("該当 %1 / %2").arg(shown.hit + 1).arg(shown.hitCount);
    }
    return texts;
}

QString PageCaption(const ShownPageTag& shown, const QString& caption) {
    const QString volume = shown.HasVolume() ? shown.Volume() : QString();
    if (volume.isEmpty()) return caption;
    const QString book = shown.Book();
    const QString page = book.isEmpty() || book == volume ? QStringLiteral("『%1』").arg(volume)
                                                          : QStringLiteral("『%1』%2").arg(book, volume);
    return page + QStringLiteral(" - ") + caption;
}

CStatusLine::CStatusLine(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("StatusLine"));
    setSizeGripEnabled(false);
    auto label = [this](const char* name, int stretch) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        addWidget(l, stretch);
        return l;
    };
    m_pPlace = label("place", 0);
    m_pPosition = label("position", 0);
    m_pTitle = label("title", 1);
    m_pHits = label("hits", 0);
    // The hits stand out: they change with every F3.
    QPalette pal = m_pHits->palette();
    pal.setColor(QPalette::WindowText, QColor(0xa0, 0x10, 0x10));
    m_pHits->setPalette(pal);
    ShowPage({});
}

void CStatusLine::ShowPage(const ShownPageTag& shown) {
    const StatusTextsTag texts = StatusTexts(shown);
    const std::pair<QLabel*, QString> parts[] = {
        {m_pPlace, texts.place}, {m_pPosition, texts.position}, {m_pTitle, texts.title}, {m_pHits, texts.hits}};
    // Only the texts change: the status bar itself hides the labels while a command's tip
    // is shown over them, and shows them again after it.
    for (const auto& [label, text] : parts) label->setText(text);
}

QString CStatusLine::Text() const {
    QStringList parts;
    for (const QLabel* label : {m_pPlace, m_pPosition, m_pTitle, m_pHits})
        if (!label->text().isEmpty()) parts << label->text();
    return parts.join(QStringLiteral("｜"));
}
