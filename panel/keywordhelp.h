// The keyword field's own rules and its help: what a typed text becomes as a
// query, and the small "？" button whose popup says how to write one.
#pragma once

#include <QString>
#include <QToolButton>
#include <string>

// The query the field's text stands for. Ideographic spaces separate words as
// blanks do, and the full-width forms a Japanese input method types are the
// syntax's marks: "＊" the wildcard "*" (as "？" already is "?"), "－" at the head
// of a word "-", "～" (and "〜") "~", and full-width digits after it the
// distance. Only the reader's field reads it so; quvo-cli takes the words
// exactly as given.
std::u16string KeywordsFromField(const QString& text);

// "？" beside the prompt: a click shows how keywords are written.
class CKeywordHelpButton : public QToolButton {
    Q_OBJECT
public:
    explicit CKeywordHelpButton(QWidget* parent = nullptr);
    // The popup's text (rich text).
    static QString HelpText();
    void ShowHelp();
};
