// The document: carries no data, never modified; kept for its title rule.
#pragma once

#include <QString>

class CBookDoc {
public:
    bool OnNewDocument() {
        m_strTitle.clear();
        return true;
    }
    bool IsModified() const { return false; }
    QString GetTitle() const { return m_strTitle; }

private:
    QString m_strTitle = QStringLiteral("Untitled");
};
