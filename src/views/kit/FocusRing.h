#pragma once

class QWidget;

namespace alignetta::kit {

// Whether the widget should draw its focus ring: it has the focus and the
// focus last moved by keyboard (Tab), not by a click or by the window
// opening, so mouse users never see a ring.
bool showsFocusRing(const QWidget& widget);

}  // namespace alignetta::kit
