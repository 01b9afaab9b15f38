#pragma once

#include <string>

namespace alignetta {

// Writes one diagnostic line of the engine's model runners (each with its own
// "[Component] " prefix) to standard output and flushes it.
void printDiagnosticLine(const std::string& line);

}  // namespace alignetta
