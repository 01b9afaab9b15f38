#include "app/StatusIconChoice.h"

#include "app/StatusIconImages.h"
#include "views/kit/Theme.h"
#include "views/menu/MenuPopoverModel.h"

namespace alignetta {

StatusIconChoice StatusIconChoice::choose(SessionState::Kind state, const std::optional<PostureSample>& latestSample,
                                          bool showPostureStrainInTaskBar) {
    using Kind = SessionState::Kind;
    StatusIconChoice choice;
    switch (state) {
    case Kind::active:
        if (showPostureStrainInTaskBar && latestSample) {
            choice.kind = StatusIconChoice::Kind::strainBadge;
            choice.strain = latestSample->postureStrain;
            choice.ringColor = menu::severityColor(latestSample->severity);
        } else {
            choice.tint = latestSample ? menu::severityColor(latestSample->severity) : kit::colors::systemGreen;
        }
        break;
    case Kind::monitoringSuspended: choice.tint = kit::colors::systemOrange; break;
    case Kind::cameraPermissionDenied: choice.tint = kit::colors::systemRed; break;
    case Kind::paused:
    case Kind::uncalibrated:
    case Kind::idle: break;
    }
    return choice;
}

QImage StatusIconChoice::render(const QColor& textColor, qreal scale) const {
    if (kind == Kind::strainBadge) return StatusIconImages::strainBadge(strain, ringColor, scale);
    return StatusIconImages::figure(tint.value_or(textColor), scale);
}

}  // namespace alignetta
