#pragma once

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace alignetta {

// Why an inference model could not be loaded or run. description() is fixed
// per case; detail() carries the path or the engine's own message.
class InferenceModelError : public std::exception {
public:
    enum class Code {
        fileNotFound,     // no file at the path
        unreadable,       // the file exists but cannot be read or is not an ONNX model
        loadFailed,       // the inference engine refused the model
        unknownInput,     // setInput with a name the model does not declare, or a non-float tensor
        unknownOutput,    // run asked for an output the model does not have
        inferenceFailed,  // the engine failed while running
    };

    InferenceModelError(Code code, std::string detail);

    Code code() const { return code_; }
    const std::string& detail() const { return detail_; }
    // Fixed English text of the case, e.g. "The model file was not found."
    std::string description() const;
    // description() followed by the detail.
    const char* what() const noexcept override { return what_.c_str(); }

private:
    Code code_;
    std::string detail_;
    std::string what_;
};

// A tensor the model file declares: its name, ONNX element type and shape
// (-1 for a dimension that is symbolic or unknown).
struct TensorInfo {
    enum class ElementType { unknown, float32, int32, int64, float16, float64, other };
    std::string name;
    ElementType elementType = ElementType::unknown;
    std::vector<std::int64_t> shape;
};

// The engine that runs a model. automatic prefers XNNPACK and falls back to
// OpenCV DNN (with one log line) for a graph XNNPACK cannot take.
enum class InferenceEngine { automatic, xnnpack, openCV };

// One ONNX model run on the CPU with float tensors, by XNNPACK when the graph
// allows it (see XnnpackEngine) and by OpenCV's DNN module otherwise.
// Not reentrant: a model instance serves one thread at a time.
//
//   auto model = InferenceModel::load(path);          // throws InferenceModelError
//   model->setInput("input", tensor);                  // CV_32F, N-dimensional
//   std::vector<cv::Mat> out;
//   model->run({"heatmaps", "offsets"}, out);          // views valid until the next run
//
// Setting ALIGNETTA_INFERENCE_ENGINE=opencv in the environment keeps every
// automatic model on OpenCV (for comparisons and as an escape hatch).
class InferenceModel {
public:
    // engine xnnpack fails with loadFailed when XNNPACK cannot take the graph.
    static std::unique_ptr<InferenceModel> load(const std::string& path,
                                                InferenceEngine engine = InferenceEngine::automatic);
    ~InferenceModel();
    InferenceModel(const InferenceModel&) = delete;
    InferenceModel& operator=(const InferenceModel&) = delete;

    const std::string& path() const { return path_; }
    // xnnpack or openCV: the engine this model runs on.
    InferenceEngine engine() const { return engineKind_; }

    // The graph's declared inputs (initialisers excluded) and outputs, in file order.
    const std::vector<TensorInfo>& inputs() const { return inputs_; }
    const std::vector<TensorInfo>& outputs() const { return outputs_; }
    const TensorInfo* input(const std::string& name) const;
    const TensorInfo* output(const std::string& name) const;

    // The model's metadata_props key/value pairs and descriptive fields.
    const std::map<std::string, std::string>& metadata() const { return metadata_; }
    const std::string& producerName() const { return producerName_; }
    const std::string& producerVersion() const { return producerVersion_; }
    const std::string& docString() const { return docString_; }
    std::int64_t modelVersion() const { return modelVersion_; }

    // Sets a named input for the next run. The tensor must be CV_32F; it is
    // used by reference until run() returns, so keep it alive and unchanged.
    void setInput(const std::string& name, const cv::Mat& tensor);

    // Runs the model and fills outputs[i] with the output named outputNames[i]
    // (CV_32F, N-dimensional). The outputs are views into the engine's own
    // buffers: valid until the next run, reused without new allocation.
    // A 4-D output that the graph declares NCHW comes as [N, H, W, C] when
    // outputIsChannelsLast says so (XNNPACK computes in NHWC).
    void run(const std::vector<std::string>& outputNames, std::vector<cv::Mat>& outputs);
    bool outputIsChannelsLast(const std::string& name) const;

    // Threads used by every model in the process from its next run on. 0 or
    // less means all cores. Until set, XNNPACK models use
    // defaultThreadCount and OpenCV keeps its own pool (all cores).
    static void setThreadCount(int count);
    static int threadCount();
    // Chosen from CPU and wall time per Thunder frame (bench_InferenceEngineBench):
    // background monitoring pays for CPU time, and one thread costs the least of it.
    static constexpr int defaultThreadCount = 1;

private:
    InferenceModel() = default;

    std::string path_;
    std::vector<TensorInfo> inputs_;
    std::vector<TensorInfo> outputs_;
    std::map<std::string, std::string> metadata_;
    std::string producerName_;
    std::string producerVersion_;
    std::string docString_;
    std::int64_t modelVersion_ = 0;
    InferenceEngine engineKind_ = InferenceEngine::openCV;
    struct Engine;
    std::unique_ptr<Engine> engine_;
};

}  // namespace alignetta
