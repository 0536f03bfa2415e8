// Why a command could not open the collection, said so that the user knows
// what to do: which folder was used and why, which file is missing or
// damaged, and the command that helps.
#pragma once

#include <string>

#include "text/openproblem.h"
#include "tools/cli/arguments.h"

// One line, without the program's name. problem is what the core reported
// (kNone when the folder itself was not there to open).
std::string ExplainOpenFailure(const DataSettings& settings, const OpenProblem& problem);
// One line for a search that met a damaged file (CIndex::SearchProblem).
std::string ExplainSearchProblem(const DataSettings& settings, const OpenProblem& problem);
