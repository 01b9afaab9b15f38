#pragma once

#include "model/PostureSample.h"
#include "monitoring/SessionService.h"
#include "platform/DesktopColorScheme.h"

#include <QColor>
#include <QImage>

class QPalette;

#include <optional>

namespace alignetta {

// The shade of the panel the icon sits on, as far as the desktop tells it.
enum class PanelShade { light, dark, unknown };

// The desktop's colour scheme where it states one; else a dark application
// palette (only a desktop theme makes it dark) means a dark panel; else the
// shade is not known.
PanelShade panelShadeFor(ColorScheme scheme, const QPalette& palette);

// Which picture the tray icon shows: the seated figure in the panel's text
// colour (no tint) or tinted by the state and the latest sample's severity,
// or, while active with "Show Posture Strain in Task Bar" on and a sample at
// hand, the strain badge.
struct StatusIconChoice {
    // The untinted figure: dark on a light panel, light on a dark one, light
    // with a dark outline on a panel of unknown shade.
    static inline const QColor figureOnLightPanel{0x1f, 0x1f, 0x1f};
    static inline const QColor figureOnDarkPanel{0xf2, 0xf2, 0xf2};
    static inline const QColor figureOutline{0x1f, 0x1f, 0x1f};

    enum class Kind { figure, strainBadge };

    Kind kind = Kind::figure;
    std::optional<QColor> tint;  // figure: none draws it in the panel's text colour
    std::int64_t strain = 0;     // badge
    QColor ringColor;            // badge

    static StatusIconChoice choose(SessionState::Kind state, const std::optional<PostureSample>& latestSample,
                                   bool showPostureStrainInTaskBar);

    // The picture on a panel of the given shade.
    QImage render(PanelShade panel, qreal scale = 2.0) const;

    friend bool operator==(const StatusIconChoice&, const StatusIconChoice&) = default;
};

}  // namespace alignetta
