// Measures text as the Japanese code page counts it (CP932: a kanji is two bytes).
#pragma once

#include <QString>
#include <cstddef>

// Bytes of text in CP932; a character the code page lacks counts as one byte
// (it would become "?").
size_t Cp932Length(const QString& text);

// The longest prefix of text that fits in limit CP932 bytes, never cutting a
// character (surrogate pairs and double-byte characters stay whole).
QString Cp932Prefix(const QString& text, size_t limit);
