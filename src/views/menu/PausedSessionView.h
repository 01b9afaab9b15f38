#pragma once

#include <QWidget>

namespace alignetta::menu {

class MenuPopoverEnvironment;

// A page for a paused or suspended session with Resume, Stop and Quit. No
// page of the popover places it; it is kept ready for one that does.
class PausedSessionView : public QWidget {
    Q_OBJECT
public:
    explicit PausedSessionView(MenuPopoverEnvironment& environment, QWidget* parent = nullptr);
};

}  // namespace alignetta::menu
