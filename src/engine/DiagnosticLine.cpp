/*
 * Writes the given text and a line feed to standard output, then flushes so the line appears at
 * once.
 */
#include "engine/DiagnosticLine.h"

#include <cstdio>

namespace alignetta {

void printDiagnosticLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace alignetta
