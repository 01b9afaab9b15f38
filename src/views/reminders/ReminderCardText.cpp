/*
 * Turns reminder values into card words. The phase picks the headline. The summary line joins a
 * status phrase, chosen by phase and strain, to the neck load rounded to whole pounds. Both the
 * badge score and the pounds are printed through scoreText.
 */
#include "views/reminders/ReminderCardText.h"

#include <cmath>
#include <cstdio>

namespace alignetta {

namespace ReminderCardText {

QString headline(const ReminderToastPhase& phase) {
    switch (phase.kind) {
    case ReminderToastPhase::Kind::alert: return QStringLiteral("Time to straighten up");
    case ReminderToastPhase::Kind::holdingRecovery: return QStringLiteral("Hold that pose");
    case ReminderToastPhase::Kind::success: return QStringLiteral("Great job!");
    }
    // A phase kind outside the three cases gives an empty headline.
    return {};
}

std::optional<long long> roundedPounds(double lbs) {
    if (!std::isfinite(lbs)) return std::nullopt;
    const double rounded = std::round(lbs);  // halves away from zero
    // 2^63 itself is out of range; every double below it converts exactly.
    if (rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0) return std::nullopt;
    return static_cast<long long>(rounded);
}

QString scoreText(std::int64_t score) {
    char buffer[24];
    // 24 bytes hold the longest 64-bit value, "-9223372036854775808": 20 characters plus the
    // terminator.
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(score));
    return QString::fromLatin1(buffer);
}

QString metricSnapshot(int strain, double neckLoadLbs, const ReminderToastPhase& phase) {
    QString status;
    switch (phase.kind) {
    case ReminderToastPhase::Kind::holdingRecovery: status = QStringLiteral("Good posture"); break;
    case ReminderToastPhase::Kind::success: status = QStringLiteral("Recovered"); break;
    case ReminderToastPhase::Kind::alert:
        // The bounds are inclusive. A strain of 9 reads "Posture score 9", 10 through 50 reads
        // "Moderate strain", and 51 or more reads "High strain".
        if (strain <= 9) status = QStringLiteral("Posture score ") + scoreText(strain);
        else if (strain <= 50) status = QStringLiteral("Moderate strain");
        else status = QStringLiteral("High strain");
        break;
    }
    const auto pounds = roundedPounds(neckLoadLbs);
    // With no whole number of pounds, the status phrase stands alone, for example just "High
    // strain".
    if (!pounds) return status;
    return status + QStringLiteral("  \u2022  Neck load ") + scoreText(*pounds) + QStringLiteral(" lbs");
}

}  // namespace ReminderCardText

}  // namespace alignetta
