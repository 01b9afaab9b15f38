/*
 * Reports a focus ring only for a focused widget whose window saw a keyboard-driven focus change.
 */
#include "views/kit/FocusRing.h"

#include <QWidget>

namespace alignetta::kit {

bool showsFocusRing(const QWidget& widget) {
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

}  // namespace alignetta::kit
