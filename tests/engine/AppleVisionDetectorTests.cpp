// The body-pose detector with a scripted request, and with this platform's
// request (MoveNet Lightning) on real photos.
#include "engine/AppleVisionDetector.h"
#include "engine/MoveNetBodyPoseRequest.h"

#include "PhotoFrames.h"

#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace alignetta;
using Kind = TrackedJoint::Kind;

namespace {

// Answers every request with the same results, or fails to perform.
class ScriptedRequest : public BodyPoseRequest {
public:
    // It always reports available, so each test's outcome rests only on the scripted results or
    // error.
    bool isAvailable() const override { return true; }
    BodyPoseResults perform(const PixelBuffer&) override {
        // When performError is set, the call throws before any results are returned, which lets a
        // test check that perform errors reach the detector's caller.
        if (performError) throw BodyPoseRequestError(*performError);
        return results;
    }
    BodyPoseResults results;
    std::optional<std::string> performError;
};

// Every joint from index 0 up to rightAnkle gets the same x and confidence. The y value rises by
// 0.01 per joint index, so each joint has its own height.
BodyPoseObservation person(float confidence, double x) {
    BodyPoseObservation observation;
    for (int joint = 0; joint <= int(BodyJointName::rightAnkle); ++joint)
        observation.setPoint(BodyJointName(joint), {x, 0.5 + joint * 0.01, confidence});
    return observation;
}

}  // namespace

// Only the first observation is read. Its nose and shoulders keep x 0.25 while the right ear is
// moved to 0.2, which is why index 1 is the odd one out in the x check below.
TEST(AppleVisionDetector, KeepsHeadAndShoulderJointsAboveTheCutOfTheFirstPerson) {
    auto request = std::make_shared<ScriptedRequest>();
    BodyPoseObservation first = person(0.9f, 0.25);
    first.setPoint(BodyJointName::leftEar, {0.3, 0.7, 0.1f});        // exactly the cut: left out
    first.setPoint(BodyJointName::rightEar, {0.2, 0.7, 0.11f});      // just above: kept
    BodyPoseObservation unobtainable;                                 // a person whose shoulders were not found
    unobtainable.setPoint(BodyJointName::nose, {0.5, 0.8, 0.9f});
    request->results.observations = {first, person(0.95f, 0.75)};

    AppleVisionDetector detector(request);
    EXPECT_TRUE(detector.isAvailable());
    auto joints = detector.detect(PixelBuffer::create(8, 8));
    // Of all the joints set at confidence 0.9, only the nose, the ears and the shoulders come
    // back. With the left ear at the cut, four remain, in this order.
    ASSERT_EQ(joints.size(), 4u);
    const Kind expected[] = {Kind::nose, Kind::rightEar, Kind::leftShoulder, Kind::rightShoulder};
    for (size_t i = 0; i < joints.size(); ++i) {
        EXPECT_EQ(joints[i].kind, expected[i]);
        EXPECT_DOUBLE_EQ(joints[i].x, i == 1 ? 0.2 : 0.25) << "only the first person counts";
        EXPECT_FALSE(joints[i].z.has_value());
    }
    EXPECT_DOUBLE_EQ(joints[1].confidence, double(0.11f)) << "the confidence is widened, not rounded";

    // This observation has only a nose, so the detector returns that joint alone instead of
    // failing on the missing shoulders.
    request->results.observations = {unobtainable};
    joints = detector.detect(PixelBuffer::create(8, 8));
    ASSERT_EQ(joints.size(), 1u) << "joints the request cannot give are skipped";
    EXPECT_EQ(joints[0].kind, Kind::nose);

    request->results.observations.clear();
    EXPECT_TRUE(detector.detect(PixelBuffer::create(8, 8)).empty()) << "no person, no joints, no error";
}

TEST(AppleVisionDetector, RequestErrorsReachTheCaller) {
    auto request = std::make_shared<ScriptedRequest>();
    AppleVisionDetector detector(request);
    // The error is set after the detector is built. This works because the detector holds the same
    // request through the shared pointer.
    request->performError = "cannot perform";
    EXPECT_THROW(detector.detect(PixelBuffer::create(8, 8)), BodyPoseRequestError);

    request->performError.reset();
    request->results.observations = {person(0.9f, 0.5)};
    // The observations here are valid, yet the error stored on the results is still thrown, so the
    // caller gets no joints together with that error.
    request->results.error = BodyPoseRequestError("completed with an error");
    try {
        detector.detect(PixelBuffer::create(8, 8));
        FAIL() << "the completion's error is thrown after the request";
    } catch (const BodyPoseRequestError& error) {
        EXPECT_STREQ(error.what(), "completed with an error");
    }
}

TEST(AppleVisionDetector, WithoutItsModelTheDetectorIsUnavailableAndFindsNothing) {
    // The model path does not exist, so the request cannot load. The detector then reports
    // unavailable and returns an empty list without throwing, while perform called on the request
    // directly still throws.
    auto request = std::make_shared<MoveNetBodyPoseRequest>("/nonexistent/movenet_lightning.onnx");
    AppleVisionDetector detector(request);
    EXPECT_FALSE(detector.isAvailable());
    EXPECT_TRUE(detector.detect(PixelBuffer::create(64, 64)).empty());
    EXPECT_THROW(request->perform(PixelBuffer::create(64, 64)), BodyPoseRequestError);
}

TEST(AppleVisionDetector, FindsTheAstronautsHeadAndShouldersWithTheShippedModel) {
    // The model must already sit in the models directory; its absence fails the test instead of
    // skipping it.
    const std::string model = (paths::modelsDirectory() + "/movenet_lightning.onnx").toStdString();
    ASSERT_TRUE(std::filesystem::exists(model)) << "prepared model missing: " << model;
    const PixelBuffer astronaut = test::photoFrame("astronaut.png");
    ASSERT_FALSE(astronaut.isNull()) << "astronaut.png missing (install python3-imageio)";

    AppleVisionDetector detector(std::make_shared<MoveNetBodyPoseRequest>(model));
    ASSERT_TRUE(detector.isAvailable());
    const auto joints = detector.detect(astronaut);
    const TrackedJoint* nose = firstJoint(joints, Kind::nose);
    const TrackedJoint* left = firstJoint(joints, Kind::leftShoulder);
    const TrackedJoint* right = firstJoint(joints, Kind::rightShoulder);
    ASSERT_TRUE(nose && left && right);
    // Joint y grows upward in this form, so a head above the shoulders has the larger y.
    EXPECT_GT(nose->y, left->y) << "origin at the bottom left: the nose is above the shoulders";
    EXPECT_GT(nose->y, right->y);
    EXPECT_GT(left->x, right->x) << "the person's left shoulder is on the image's right";
    EXPECT_EQ(firstJoint(joints, Kind::leftEye), nullptr) << "no eyes from this detector";
}
