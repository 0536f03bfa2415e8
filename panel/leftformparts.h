// What the navigation panel's files share: the result list's columns and small
// conversions between the core's text and Qt's.
#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

#include "catalog/resultorder.h"

namespace leftform {

// The result list's columns; the hits column is the last.
constexpr int kResultColumns = 5;
constexpr int kHitsColumn = 4;

// 類別, 書名 and 巻 together name a place in the collection: they sort alike.
ResultSortKey SortKeyOfColumn(int column);

std::u16string ToU16(const QString& text);
QString FromU16(std::u16string_view text);
// The keywords with ideographic spaces read as the spaces that part them.
std::u16string SpacesFromIdeographic(const QString& text);

// The collection's folder, in the platform's own path encoding.
std::filesystem::path DataFolder();
bool WriteFile(const QString& path, const std::string& bytes);
// The stored page's own title, as plain text.
QString PageTitle(std::string_view page);

}  // namespace leftform
