// Numbers typed or shown as text, read the way C's atoi reads them.
#pragma once

#include <QStringView>
#include <algorithm>
#include <cstdint>

// Leading blanks, an optional sign, then decimal digits; 0 when no digit follows.
// Values beyond 32 bits saturate.
inline int LeadingNumber(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = std::min<int64_t>(value * 10 + (text[i].unicode() - u'0'), INT32_MAX);
    }
    return int(negative ? -value : value);
}
