#pragma once

#include "monitoring/ReminderToastState.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace alignetta {

// The words on the reminder cards, as plain functions of the values shown.
namespace ReminderCardText {

// "Time to straighten up", "Hold that pose" or "Great job!".
QString headline(const ReminderToastPhase& phase);

// The summary line: status words, then "  •  Neck load <n> lbs". While the
// reminder is up the status follows the strain ("Posture score 7" up to 9,
// "Moderate strain" to 50, "High strain" above); otherwise it is "Good
// posture" or "Recovered". A neck load with no whole number of pounds (not
// finite, or beyond 64 bits) leaves out the neck-load part instead of
// printing a made-up number.
QString metricSnapshot(int strain, double neckLoadLbs, const ReminderToastPhase& phase);

// Pounds rounded to the nearest whole number, halves away from zero
// (12.5 gives 13); none when there is no such 64-bit number.
std::optional<long long> roundedPounds(double lbs);

// The score in the badge, "%lld".
QString scoreText(std::int64_t score);

}  // namespace ReminderCardText

// The recalibration prompt's two lines.
namespace MiniRecalibrationText {
inline QString title() { return QStringLiteral("Straighten Up"); }
inline QString detail() { return QStringLiteral("Mini-recalibration in process."); }
}  // namespace MiniRecalibrationText

}  // namespace alignetta
