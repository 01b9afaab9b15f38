#pragma once

#include "platform/InferenceModel.h"
#include "platform/OnnxGraph.h"

#include <opencv2/core/mat.hpp>

#include <memory>
#include <string>
#include <vector>

namespace alignetta {

// Runs an ONNX graph on XNNPACK, the CPU engine that InferenceModel prefers.
//
// The builder takes the operators of our converted pose graphs: Conv (plain,
// depthwise and grouped, any padding), Relu and Clip (folded into the
// operator before them where possible), Add, Sub, Mul and Div with numpy
// broadcasting, Sigmoid, linear Resize and the Transpose between NHWC and
// NCHW. Tensors that the graph holds as NCHW live in XNNPACK's NHWC layout:
// weights are repacked once at build time, and such outputs are handed back
// as NHWC (outputIsChannelsLast) instead of being transposed.
//
// Not reentrant: one thread at a time, like InferenceModel.
class XnnpackEngine {
public:
    // True when this build has XNNPACK and the processor can run it.
    static bool isSupported();

    // Builds the engine, or returns nullptr with the reason in whyNot (an
    // operator or attribute the builder does not take, a symbolic shape,
    // XNNPACK missing from the build or refusing the graph). The graph is
    // consumed: its weights are freed once repacked, before XNNPACK packs
    // them once more, so that a load never holds three copies.
    static std::unique_ptr<XnnpackEngine> build(OnnxGraph&& graph, const std::vector<TensorInfo>& inputs,
                                                 const std::vector<TensorInfo>& outputs, int threadCount,
                                                 std::string& whyNot);
    ~XnnpackEngine();
    XnnpackEngine(const XnnpackEngine&) = delete;
    XnnpackEngine& operator=(const XnnpackEngine&) = delete;

    // True for a 4-D output that the graph declares NCHW and run() returns as
    // [N, H, W, C].
    bool outputIsChannelsLast(const std::string& name) const;

    // Copies the tensor (CV_32F, as many elements as the declared shape).
    // Throws InferenceModelError::unknownInput for a wrong name or size.
    void setInput(const std::string& name, const cv::Mat& tensor);

    // Whether the runtime was made for threadCount threads. Another count
    // needs a new engine: the weights live in the runtime alone.
    bool runsOn(int threadCount) const;

    // Runs on threadCount threads (see runsOn). Outputs are views of the
    // engine's buffers, valid until the next run. Throws
    // InferenceModelError::inferenceFailed.
    void run(const std::vector<std::string>& outputNames, std::vector<cv::Mat>& outputs, int threadCount);

    struct Plan;  // what the builder made of the graph (XnnpackEngine.cpp)

private:
    struct Runtime;
    explicit XnnpackEngine(std::unique_ptr<Plan> plan);
    bool createRuntime(int threadCount, std::string& whyNot);
    void releasePackedWeights();

    std::unique_ptr<Plan> plan_;
    std::unique_ptr<Runtime> runtime_;
};

}  // namespace alignetta
