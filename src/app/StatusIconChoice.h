#pragma once

#include "model/PostureSample.h"
#include "monitoring/SessionService.h"

#include <QColor>
#include <QImage>

#include <optional>

namespace alignetta {

// Which picture the tray icon shows: the seated figure in the panel's text
// colour (no tint) or tinted by the state and the latest sample's severity,
// or, while active with "Show Posture Strain in Task Bar" on and a sample at
// hand, the strain badge.
struct StatusIconChoice {
    enum class Kind { figure, strainBadge };

    Kind kind = Kind::figure;
    std::optional<QColor> tint;  // figure: none draws it in the panel's text colour
    std::int64_t strain = 0;     // badge
    QColor ringColor;            // badge

    static StatusIconChoice choose(SessionState::Kind state, const std::optional<PostureSample>& latestSample,
                                   bool showPostureStrainInTaskBar);

    // The picture; `textColor` stands in for the missing tint.
    QImage render(const QColor& textColor, qreal scale = 2.0) const;

    friend bool operator==(const StatusIconChoice&, const StatusIconChoice&) = default;
};

}  // namespace alignetta
