// The Kanseki Repository's branches (部) and classes (類) by the code that
// starts every text ID: "KR1h0002" lies in branch KR1 (經部), class KR1h (四書類).
#pragma once

#include <string_view>

// The branch name of a code such as "KR1", or empty when the catalog has none.
std::string_view KanripoBranchName(std::string_view branchCode);

// The class name of a code such as "KR1h", or empty when the catalog has none.
std::string_view KanripoClassName(std::string_view classCode);
