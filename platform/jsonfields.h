// Reads the fields of one JSON object of a state file, noting the first one that
// is of the wrong type or out of range. A missing optional field takes its default.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class CJsonFields {
public:
    explicit CJsonFields(const QJsonObject& object) : m_object(object) {}
    // The fields of one element of a list: an element that is no object is a problem.
    static CJsonFields Element(const QJsonValue& element);
    // The list under key of a file's top object; problem is set when it is there but
    // no list (a missing list is an empty one).
    static QJsonArray List(const QJsonObject& object, const char* key, QString& problem);

    QString Text(const char* key, qsizetype maxChars, const QString& fallback = {}, bool required = false);
    qint64 Integer(const char* key, qint64 min, qint64 max, qint64 fallback, bool required = false);
    bool Flag(const char* key, bool fallback);
    // One of the given words; its index, or fallback when missing.
    int Choice(const char* key, const QStringList& words, int fallback);
    QStringList TextList(const char* key, qsizetype maxItems, qsizetype maxChars);
    QJsonObject Object(const char* key, bool required = false);

    bool Ok() const { return m_problem.isEmpty(); }
    // The first problem, in Japanese, e.g. "「page」が数ではありません".
    const QString& Problem() const { return m_problem; }
    // Takes a problem found by the caller (or by a nested reader).
    void Fail(const QString& problem) {
        if (m_problem.isEmpty()) m_problem = problem;
    }

private:
    QJsonObject m_object;
    QString m_problem;
};
