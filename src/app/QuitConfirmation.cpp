/*
 * One static flag is set just before termination is requested, and takeSkipFlag reads it once and
 * clears it, so only the next quit skips the question.
 */
#include "app/QuitConfirmation.h"

#include "appstate/TerminationRequest.h"

namespace alignetta {

bool QuitConfirmation::skipNextConfirmation_ = false;

void QuitConfirmation::quitWithoutConfirmation() {
    skipNextConfirmation_ = true;
    termination::request();
}

bool QuitConfirmation::takeSkipFlag() {
    const bool skip = skipNextConfirmation_;
    skipNextConfirmation_ = false;
    return skip;
}

}  // namespace alignetta
