/*
 * Reads typed values from a JSON object, giving a fallback or an empty value when a field is
 * absent, of the wrong type or beyond its limits. Absence is a fault only where the field is
 * required; other faults go to Fail with a Japanese text that names the key. The returned value
 * alone does not tell whether it was read or replaced. For arrays of objects, List fetches the
 * array and Element wraps one item for the same kind of reading.
 */
#include "platform/jsonfields.h"

#include <cmath>

namespace {

// Joins key and fault into one clause: "page" with "ありません" gives "「page」がありません".
QString Named(const char* key, const QString& what) {
    return QStringLiteral("「%1」が%2").arg(QLatin1String(key), what);
}

}  // namespace

QString CJsonFields::Text(const char* key, qsizetype maxChars, const QString& fallback, bool required) {
    const QJsonValue value = m_object.value(QLatin1String(key));
    // Only an absent key is undefined. A JSON null counts as present and fails the type test
    // below, even for an optional field.
    if (value.isUndefined()) {
        if (required) Fail(Named(key, QStringLiteral("ありません")));
        return fallback;
    }
    if (!value.isString()) {
        Fail(Named(key, QStringLiteral("文字列ではありません")));
        return fallback;
    }
    QString text = value.toString();
    // Counts UTF-16 units, so a character outside the basic plane counts as two. Text that is too
    // long is refused, not cut.
    if (text.size() > maxChars) {
        Fail(Named(key, QStringLiteral("%1 字を超えています").arg(maxChars)));
        return fallback;
    }
    return text;
}

qint64 CJsonFields::Integer(const char* key, qint64 min, qint64 max, qint64 fallback, bool required) {
    const QJsonValue value = m_object.value(QLatin1String(key));
    if (value.isUndefined()) {
        if (required) Fail(Named(key, QStringLiteral("ありません")));
        return fallback;
    }
    const double number = value.toDouble();
    if (!value.isDouble() || !std::isfinite(number) || number != std::floor(number)) {
        Fail(Named(key, QStringLiteral("整数ではありません")));
        return fallback;
    }
    // Compared as doubles before the cast, because casting a double that qint64 cannot hold is
    // undefined. Both limits are allowed values.
    if (number < double(min) || number > double(max)) {
        Fail(Named(key, QStringLiteral("%1 から %2 の範囲にありません").arg(min).arg(max)));
        return fallback;
    }
    return qint64(number);
}

bool CJsonFields::Flag(const char* key, bool fallback) {
    const QJsonValue value = m_object.value(QLatin1String(key));
    if (value.isUndefined()) return fallback;
    if (!value.isBool()) {
        Fail(Named(key, QStringLiteral("true か false ではありません")));
        return fallback;
    }
    return value.toBool();
}

int CJsonFields::Choice(const char* key, const QStringList& words, int fallback) {
    const QJsonValue value = m_object.value(QLatin1String(key));
    if (value.isUndefined()) return fallback;
    // The result is the word's position, so the order of words is part of the meaning: with "and",
    // "or" the text "or" gives 1. Case matters, and a value that is no string ends as -1 too.
    const int index = value.isString() ? int(words.indexOf(value.toString())) : -1;
    if (index < 0) {
        Fail(Named(key, QStringLiteral("%1 のどれでもありません").arg(words.join(QLatin1Char('/')))));
        return fallback;
    }
    return index;
}

QStringList CJsonFields::TextList(const char* key, qsizetype maxItems, qsizetype maxChars) {
    const QJsonValue value = m_object.value(QLatin1String(key));
    if (value.isUndefined()) return {};
    if (!value.isArray()) {
        Fail(Named(key, QStringLiteral("配列ではありません")));
        return {};
    }
    const QJsonArray array = value.toArray();
    if (array.size() > maxItems) {
        Fail(Named(key, QStringLiteral("%1 項目を超えています").arg(maxItems)));
        return {};
    }
    QStringList list;
    for (const QJsonValue& item : array) {
        if (!item.isString() || item.toString().size() > maxChars) {
            Fail(Named(key, QStringLiteral("%1 字までの文字列の配列ではありません").arg(maxChars)));
            // One bad item discards the whole list, including the items already read.
            return {};
        }
        list.append(item.toString());
    }
    return list;
}

QJsonObject CJsonFields::Object(const char* key, bool required) {
    const QJsonValue value = m_object.value(QLatin1String(key));
    if (value.isUndefined()) {
        if (required) Fail(Named(key, QStringLiteral("ありません")));
        return {};
    }
    if (!value.isObject()) {
        Fail(Named(key, QStringLiteral("オブジェクトではありません")));
        return {};
    }
    return value.toObject();
}

CJsonFields CJsonFields::Element(const QJsonValue& element) {
    // toObject gives an empty object for anything else, so later reads find every key absent and
    // return their fallbacks.
    CJsonFields fields(element.toObject());
    if (!element.isObject()) fields.Fail(QStringLiteral("オブジェクトではありません"));
    return fields;
}

QJsonArray CJsonFields::List(const QJsonObject& object, const char* key, QString& problem) {
    const QJsonValue list = object.value(QLatin1String(key));
    // problem is written only on a fault and never cleared, so the caller must start with an empty
    // one. An absent list is no fault and gives an empty array.
    if (!list.isArray() && !list.isUndefined())
        problem = Named(key, QStringLiteral("配列ではありません"));
    return list.toArray();
}
