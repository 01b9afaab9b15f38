#include "app/QuitConfirmation.h"

#include <QCoreApplication>

namespace alignetta {

bool QuitConfirmation::skipNextConfirmation_ = false;

void QuitConfirmation::quitWithoutConfirmation() {
    skipNextConfirmation_ = true;
    QCoreApplication::quit();
}

bool QuitConfirmation::takeSkipFlag() {
    const bool skip = skipNextConfirmation_;
    skipNextConfirmation_ = false;
    return skip;
}

}  // namespace alignetta
