/*
 * Turns the text of the keyword field into query syntax and shows a popup that explains this
 * syntax. The conversion replaces characters one for one in a single pass, so length and positions
 * stay the same.
 */
#include "panel/keywordhelp.h"

#include <QLabel>
#include <QVBoxLayout>

std::u16string KeywordsFromField(const QString& text) {
    std::u16string out(text.utf16(), text.utf16() + text.size());
    bool afterNear = false;  // the digits of "～２０" are the distance
    for (size_t i = 0; i < out.size(); ++i) {
        char16_t& c = out[i];
        // Looks at the character already converted, so a full-width space before "－" also makes a
        // word start; inside a word "－" stays as it is.
        const bool wordStart = i == 0 || out[i - 1] == u' ';
        if (c == u'\u3000') c = u' ';
        if (c == u'\uFF0A') c = u'*';
        if (c == u'\uFF0D' && wordStart) c = u'-';
        if (c == u'\uFF5E' || c == u'\u301C') c = u'~';
        if (afterNear && c >= u'\uFF10' && c <= u'\uFF19') c = char16_t(u'0' + (c - u'\uFF10'));
        // Stays true through a run of digits: "学～２０習" becomes "学~20習", while full-width digits
        // elsewhere are kept.
        afterNear = c == u'~' || (afterNear && c >= u'0' && c <= u'9');
    }
    return out;
}

CKeywordHelpButton::CKeywordHelpButton(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("keywordHelp"));
    setText(QStringLiteral("？"));
    setAutoRaise(true);
    setToolTip(QStringLiteral("キーワードの書き方"));
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, &CKeywordHelpButton::ShowHelp);
}

QString CKeywordHelpButton::HelpText() {
    return QStringLiteral(
        "<b>キーワードの書き方</b><br>"
        "語と語の間は空白（半角・全角）で区切ります。<br>"
        "<b>?</b> または <b>？</b>：任意の一字（天?下 → 天之下）<br>"
        "<b>*</b> または <b>＊</b>：0 字から 300 字までの任意の文字列（學*習 → 學而時習）<br>"
        "<b>-</b> または <b>－</b>（語の頭）：その語を含まない頁（學 -習）<br>"
        "<b>~</b> または <b>～</b>（二語の間）：二語が近くにある頁、順序は問わない。"
        "間は 10 字まで（學~習）、数を添えるとその字数まで（學~20習、300 まで）<br>"
        "半角の英数字や記号（? * - ~ と ~ の後の数字のほか）は検索できません。<br>"
        "and：すべての語を含む頁、or：どれかの語を含む頁。- の語はどちらでも除かれます。<br>"
        "キーワード欄で ↓ を押すと検索履歴、F1 で説明書が開きます。");
}

void CKeywordHelpButton::ShowHelp() {
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("keywordHelpPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup);
    auto* label = new QLabel(HelpText(), popup);
    label->setTextFormat(Qt::RichText);
    layout->addWidget(label);
    // The size is needed now: the move below lines up the right edges, so a 20-pixel button and a
    // 300-pixel popup give x = -280.
    popup->adjustSize();
    popup->move(mapToGlobal(QPoint(width() - popup->width(), height())));
    popup->show();
}
