// Renders the status line in each of its states on a page with its shadow, as
// the Live View page and the capture screen show it. Set ALIGNETTA_RENDER_DIR
// to keep the pictures.
#include "views/calibration/DetectionStatusLineView.h"
#include "views/kit/LivePalette.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

namespace alignetta {
namespace {

using Kind = TrackedJoint::Kind;

// Builds the five tracked joints with only kind and confidence set, so the states differ only in
// confidence; positions keep their defaults.
std::vector<TrackedJoint> face(double nose, double leftEar, double rightEar, double leftShoulder, double rightShoulder) {
    std::vector<TrackedJoint> list;
    for (auto [kind, c] : {std::pair{Kind::nose, nose}, {Kind::leftEar, leftEar}, {Kind::rightEar, rightEar},
                           {Kind::leftShoulder, leftShoulder}, {Kind::rightShoulder, rightShoulder}}) {
        TrackedJoint joint;
        joint.kind = kind;
        joint.confidence = c;
        list.push_back(joint);
    }
    return list;
}

// Saves the picture as a PNG only when ALIGNETTA_RENDER_DIR is set; otherwise the test writes
// nothing, and a failed save is not reported.
void keep(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("ALIGNETTA_RENDER_DIR");
    if (!dir.isEmpty()) image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

TEST(LiveRender, StatusLineStatesOnThePage) {
    struct State {
        const char* name;
        std::vector<TrackedJoint> landmarks;
        bool live;
    };
    // Each state pairs landmarks with a live flag: "waiting" is not live and has no joints,
    // "nothing" is live with no joints, and the other states lower a single joint's confidence.
    const State states[] = {
        {"waiting", {}, false},
        {"all_clear", face(0.9, 0.9, 0.9, 0.9, 0.9), true},
        {"ear_only", face(0.9, 0.1, 0.9, 0.9, 0.9), true},
        {"low_shoulder", face(0.9, 0.9, 0.9, 0.15, 0.9), true},
        {"nothing", {}, true},
    };
    const int width = 520;
    const int gap = 12;
    std::vector<std::unique_ptr<DetectionStatusLineView>> views;
    int height = gap;
    // Each view is resized to its own height at the fixed width, and the page height adds 2 * gap
    // per card on top of the first gap, so the cards stack with room for their shadows.
    for (const State& state : states) {
        auto view = std::make_unique<DetectionStatusLineView>();
        view->setLandmarks(state.landmarks);
        view->setSessionLive(state.live);
        view->resize(width, view->heightForWidth(width));
        height += view->height() + 2 * gap;
        views.push_back(std::move(view));
    }
    // The page is 24 wider on each side so the card shadows painted around each card stay inside
    // the picture.
    QImage page(width + 2 * 24, height, QImage::Format_ARGB32_Premultiplied);
    page.fill(kit::livePageBackground());
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    int y = gap;
    for (const auto& view : views) {
        const QRect card(24, y, view->width(), view->height());
        // The shadow is painted before the view renders, so the card's own fill covers the
        // shadow's inner part.
        kit::paintLiveCardShadow(painter, QRectF(card));
        view->render(&painter, card.topLeft(), QRegion(), QWidget::DrawChildren);
        // A pixel three below the card's top edge, at its horizontal centre, must be the card
        // fill, which shows the view painted its background over the shadow.
        EXPECT_EQ(page.pixelColor(card.center().x(), card.top() + 3), kit::liveCardFill());
        y += view->height() + 2 * gap;
    }
    painter.end();
    keep(page, QStringLiteral("status_line_states"));
}

}  // namespace
}  // namespace alignetta
