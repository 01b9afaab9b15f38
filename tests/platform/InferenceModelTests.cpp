/*
 * Tests of InferenceModel, using a small ONNX file from the test data directory. That model takes
 * a 1×4 float input "x" and gives "doubled" (2x) and "positive" (max(x, 0)). The tests cover how a
 * loaded model describes its inputs, outputs and metadata, and repeated runs with named outputs.
 * They also check the error codes for wrong names, non-float input and bad or truncated files, the
 * text of an error, and the process-wide thread count.
 */
#include "platform/InferenceModel.h"

#include "support/TemporaryDirectory.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace alignetta;

namespace {
const std::string kTinyModel = std::string(ALIGNETTA_TEST_DATA_DIR) + "/tiny_model.onnx";

// Builds a 2-D 1×N float tensor and copies the values in order; for example, row({1, 2, 3, 4}) is
// a 1×4 matrix.
cv::Mat row(std::initializer_list<float> values) {
    const int dims[] = {1, static_cast<int>(values.size())};
    cv::Mat tensor(2, dims, CV_32F);
    std::copy(values.begin(), values.end(), tensor.ptr<float>());
    return tensor;
}

// Returns the code of the error load() throws. If loading succeeds, it records a test failure and
// returns inferenceFailed only so that it has something to return.
InferenceModelError::Code loadError(const std::string& path) {
    try {
        InferenceModel::load(path);
    } catch (const InferenceModelError& error) {
        return error.code();
    }
    ADD_FAILURE() << "loaded " << path;
    return InferenceModelError::Code::inferenceFailed;
}
}  // namespace

TEST(InferenceModel, DescribesInputsOutputsAndMetadata) {
    auto model = InferenceModel::load(kTinyModel);
    ASSERT_EQ(model->inputs().size(), 1u);  // the initialiser listed as input is left out
    EXPECT_EQ(model->inputs()[0].name, "x");
    EXPECT_EQ(model->inputs()[0].elementType, TensorInfo::ElementType::float32);
    EXPECT_EQ(model->inputs()[0].shape, (std::vector<std::int64_t>{1, 4}));
    ASSERT_EQ(model->outputs().size(), 2u);
    EXPECT_EQ(model->outputs()[0].name, "doubled");
    // A -1 dimension means the size is not fixed by the model's description.
    EXPECT_EQ(model->output("positive")->shape, (std::vector<std::int64_t>{1, -1}));
    EXPECT_EQ(model->output("missing"), nullptr);
    EXPECT_EQ(model->metadata().at("alignetta.model_label"), "tiny test model");
    EXPECT_EQ(model->producerName(), "alignetta-tests");
    EXPECT_EQ(model->docString(), "fixture");
    EXPECT_EQ(model->modelVersion(), 3);
}

TEST(InferenceModel, RunsNamedOutputsRepeatedly) {
    auto model = InferenceModel::load(kTinyModel);
    std::vector<cv::Mat> outputs;
    // The same model runs twice to show it can be reused with a new input. With scale -3 the input
    // is {-3, 6, 0.5, 0}, so positive is {0, 6, 0.5, 0} and doubled is {-6, 12, 1, 0}.
    for (float scale : {1.0f, -3.0f}) {
        const cv::Mat input = row({scale * 1.0f, scale * -2.0f, 0.5f, 0.0f});
        model->setInput("x", input);
        // Outputs come back in the requested order: "doubled" is the model's first output but
        // lands in outputs[1].
        model->run({"positive", "doubled"}, outputs);
        ASSERT_EQ(outputs.size(), 2u);
        ASSERT_EQ(outputs[0].total(), 4u);
        const float* positive = outputs[0].ptr<float>();
        const float* doubled = outputs[1].ptr<float>();
        for (int i = 0; i < 4; ++i) {
            const float x = input.ptr<float>()[i];
            EXPECT_FLOAT_EQ(positive[i], std::max(x, 0.0f));
            EXPECT_FLOAT_EQ(doubled[i], 2 * x);
        }
    }
}

TEST(InferenceModel, RejectsUnknownNamesAndNonFloatInput) {
    auto model = InferenceModel::load(kTinyModel);
    std::vector<cv::Mat> outputs;
    // If nothing throws, codeOf returns fileNotFound, which none of its expectations use, so a
    // missing throw shows up as a mismatch.
    const auto codeOf = [](auto&& action) {
        try {
            action();
        } catch (const InferenceModelError& error) {
            return error.code();
        }
        return InferenceModelError::Code::fileNotFound;
    };
    EXPECT_EQ(codeOf([&] { model->setInput("y", row({1, 2, 3, 4})); }), InferenceModelError::Code::unknownInput);
    cv::Mat ints(1, 4, CV_32S, cv::Scalar(1));
    // A CV_32S matrix is refused with the same unknownInput code as a wrong input name.
    EXPECT_EQ(codeOf([&] { model->setInput("x", ints); }), InferenceModelError::Code::unknownInput);
    model->setInput("x", row({1, 2, 3, 4}));
    EXPECT_EQ(codeOf([&] { model->run({"Identity"}, outputs); }), InferenceModelError::Code::unknownOutput);
}

TEST(InferenceModel, LoadFailuresSayWhy) {
    test::TemporaryDirectory dir;
    EXPECT_EQ(loadError(dir.filePath("absent.onnx").toStdString()), InferenceModelError::Code::fileNotFound);
    EXPECT_EQ(loadError(""), InferenceModelError::Code::fileNotFound);
    // A directory exists but cannot be read as a model, so it reports unreadable rather than
    // fileNotFound.
    EXPECT_EQ(loadError(dir.path().toStdString()), InferenceModelError::Code::unreadable);

    QFile garbage(dir.filePath("garbage.onnx"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("\xff\xff\xff\xff not a model");
    garbage.close();
    EXPECT_EQ(loadError(garbage.fileName().toStdString()), InferenceModelError::Code::unreadable);

    // A truncated copy of a real model: the description reader must stop safely.
    QFile source(QString::fromStdString(kTinyModel));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    // The cuts are 1 byte, 10 bytes, half the file, and one byte short of the whole file.
    for (int cut : {1, 10, static_cast<int>(bytes.size()) / 2, static_cast<int>(bytes.size()) - 1}) {
        QFile truncated(dir.filePath(QStringLiteral("cut%1.onnx").arg(cut)));
        ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
        truncated.write(bytes.left(cut));
        truncated.close();
        try {
            InferenceModel::load(truncated.fileName().toStdString());
            ADD_FAILURE() << "a model cut at " << cut << " bytes loaded";
        } catch (const InferenceModelError& error) {
            // Each truncated file exists, so whatever code is raised, it must not be fileNotFound.
            EXPECT_NE(error.code(), InferenceModelError::Code::fileNotFound);
        }
    }
}

TEST(InferenceModel, ErrorTextNamesTheCaseAndDetail) {
    const InferenceModelError error(InferenceModelError::Code::fileNotFound, "/models/x.onnx");
    EXPECT_EQ(error.description(), "The model file was not found.");
    // what() is the description followed by the detail in parentheses.
    EXPECT_STREQ(error.what(), "The model file was not found. (/models/x.onnx)");
}

TEST(InferenceModel, ThreadCountControl) {
    const int before = InferenceModel::threadCount();
    InferenceModel::setThreadCount(1);
    EXPECT_EQ(InferenceModel::threadCount(), 1);
    // A count of 0 still leaves a usable count of at least 1.
    InferenceModel::setThreadCount(0);
    EXPECT_GE(InferenceModel::threadCount(), 1);
    // The count is process-wide, so the test restores it for the tests that follow.
    InferenceModel::setThreadCount(before);
}
