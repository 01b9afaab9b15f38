#pragma once

// Stand-ins for pieces of the application that are still being built, each
// the least that lets the application start. Each names what it stands in
// for; the issue that builds the real piece replaces it here and in
// AppDelegate.

namespace alignetta {

// Stands in for the debug tooling (debug lab service and debug window
// controller): nothing is built.
struct StandInDebugTooling {};

}  // namespace alignetta
