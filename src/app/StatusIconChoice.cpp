/*
 * Turns the session state and the latest posture sample into a tray icon choice, and turns that
 * choice and the panel's shade into a picture. choose() only fills kind, strain, ringColor and
 * tint. render() then tries the strain badge first, then a tinted figure, and last an untinted
 * figure coloured for the panel, which panelShadeFor judges.
 */
#include "app/StatusIconChoice.h"

#include "app/StatusIconImages.h"
#include "views/kit/Theme.h"
#include "views/menu/MenuPopoverModel.h"

#include <QPalette>

namespace alignetta {

StatusIconChoice StatusIconChoice::choose(SessionState::Kind state, const std::optional<PostureSample>& latestSample,
                                          bool showPostureStrainInTaskBar) {
    using Kind = SessionState::Kind;
    StatusIconChoice choice;
    switch (state) {
    case Kind::active:
        // The badge needs a sample. With the setting off, or before the first sample, an active
        // session shows the figure, tinted green until a sample gives a severity.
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
    // These states leave tint empty, so render() draws the figure in the panel's own colours.
    case Kind::paused:
    case Kind::uncalibrated:
    case Kind::idle: break;
    }
    return choice;
}

PanelShade panelShadeFor(ColorScheme scheme, const QPalette& palette) {
    switch (scheme) {
    case ColorScheme::dark: return PanelShade::dark;
    case ColorScheme::light: return PanelShade::light;
    case ColorScheme::noPreference: break;
    }
    // A dark window colour is taken as a dark panel, but a light one proves nothing. For example,
    // a lightness of 0.8 gives unknown, not light.
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? PanelShade::dark : PanelShade::unknown;
}

QImage StatusIconChoice::render(PanelShade panel, qreal scale) const {
    if (kind == Kind::strainBadge) return StatusIconImages::strainBadge(strain, ringColor, scale);
    if (tint) return StatusIconImages::figure(*tint, scale);
    switch (panel) {
    case PanelShade::light: return StatusIconImages::figure(figureOnLightPanel, scale);
    case PanelShade::dark: return StatusIconImages::figure(figureOnDarkPanel, scale);
    case PanelShade::unknown: break;
    }
    // The shade is unknown here, so the light figure gets a dark outline to show on either kind of
    // panel.
    return StatusIconImages::outlinedFigure(figureOnDarkPanel, figureOutline, scale);
}

}  // namespace alignetta
