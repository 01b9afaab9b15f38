/*
 * Builds the text the live debug panel shows for one snapshot: the empty-state message, the joint
 * summary line, and eight titled sections whose values have three decimals. It holds no state, so
 * a painter can call sections() as often as it lays out.
 */
#include "debug/LiveDebugPanelContent.h"

#include "debug/DebugNumberFormat.h"

namespace alignetta::livedebug {

QString emptyText() { return QStringLiteral("Start a session to see live debug data."); }

QString summaryLine(const LiveAnalysisSnapshot& snapshot) {
    QString signal;
    switch (snapshot.signalQuality) {
    case SignalQuality::good: signal = QStringLiteral("Good"); break;
    case SignalQuality::degraded: signal = QStringLiteral("Degraded"); break;
    case SignalQuality::poor: signal = QStringLiteral("Poor"); break;
    }
    const QString mode = snapshot.detectionMode == DetectionMode::directShoulders ? QStringLiteral("Direct")
                                                                                   : QStringLiteral("Estimate");
    // Counts the landmarks, and any detection mode other than directShoulders reads as Estimate,
    // e.g. "17 joints • mode: Direct • signal: Good".
    return QString::number(qlonglong(snapshot.landmarks.size())) + QStringLiteral(" joints \u2022 mode: ") + mode +
           QStringLiteral(" \u2022 signal: ") + signal;
}

std::vector<Section> sections(const LiveAnalysisSnapshot& s) {
    // Every value, flags included, goes through debugformat::fixed with three decimals, so a true
    // flag shows as 1.000.
    auto row = [](const char* label, double value) {
        return Row{QString::fromUtf8(label), debugformat::fixed(value, 3)};
    };
    // This order is the display order. Only the last section, Landmarks, has no rows; it carries
    // the summary line instead.
    return {
        {QStringLiteral("Forward Head Lean"),
         {row("Current", s.activeForwardHeadScore), row("Current raw v2", s.rawForwardHeadV2Score),
          row("Uses v2", s.forwardHeadUsingV2 ? 1 : 0), row("[Deprecated] v1", s.sample.forwardHeadScore)},
         std::nullopt},
        {QStringLiteral("Body Lean"),
         {row("Current", s.activeBodyLeanScore), row("Current raw v2", s.rawBodyLeanV2Score),
          row("Uses v2", s.bodyLeanUsingV2 ? 1 : 0), row("[Deprecated] v1", s.sample.bodyLeanScore)},
         std::nullopt},
        {QStringLiteral("Head/Torso Geometry"),
         {row("Ear X offset", s.rawEarMidpointXOffset), row("Ear separation ratio", s.rawEarSeparationRatio),
          row("Shoulder width ratio", s.rawShoulderWidthRatio)},
         std::nullopt},
        {QStringLiteral("Head Height"), {row("Ear midpoint Y", s.rawEarMidpointY), row("Nose Y", s.rawNoseY)}, std::nullopt},
        {QStringLiteral("Chin Drop"), {row("Nose-to-ear ratio", s.rawNoseToEarRatio)}, std::nullopt},
        {QStringLiteral("Lateral"), {row("Ear separation", s.rawEarSeparation)}, std::nullopt},
        {QStringLiteral("Shoulders"),
         {row("Shoulder midpoint Y", s.rawShoulderMidpointY), row("Ear\u2013shoulder Y gap", s.rawEarToShoulderYGap),
          row("Shoulder evenness", s.rawShoulderEvenness)},
         std::nullopt},
        {QStringLiteral("Landmarks"), {}, summaryLine(s)},
    };
}

}  // namespace alignetta::livedebug
