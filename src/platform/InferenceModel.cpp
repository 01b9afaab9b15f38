/*
 * Loads an ONNX model file and runs it on one of two engines. The file's protobuf wire format is
 * walked by hand to collect the graph's inputs, outputs and metadata; setInput() and run() later
 * check names against these. XNNPACK is tried first unless OpenCV DNN is chosen by argument or
 * environment, and a failed XNNPACK build falls back to OpenCV DNN when the choice was automatic.
 * The thread count is process-wide: setThreadCount() sets it for both engines, and an XNNPACK
 * model built for another count is rebuilt from its file on the next setInput().
 */
#include "platform/InferenceModel.h"

#include "platform/Log.h"
#include "platform/OnnxGraph.h"
#include "platform/ProtobufWireReader.h"
#include "platform/XnnpackEngine.h"

#include <QFileInfo>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string_view>
#include <malloc.h>
#include <sys/stat.h>

namespace alignetta {

// Builds what() once: fileNotFound with detail /m.onnx gives "The model file was not found.
// (/m.onnx)".
InferenceModelError::InferenceModelError(Code code, std::string detail)
    : code_(code), detail_(std::move(detail)) {
    what_ = description();
    if (!detail_.empty()) what_ += " (" + detail_ + ")";
}

std::string InferenceModelError::description() const {
    switch (code_) {
    case Code::fileNotFound: return "The model file was not found.";
    case Code::unreadable: return "The model file could not be read as an ONNX model.";
    case Code::loadFailed: return "The inference engine could not load the model.";
    case Code::unknownInput: return "The model has no float input of that name.";
    case Code::unknownOutput: return "The model has no output of that name.";
    case Code::inferenceFailed: return "The model failed to run.";
    }
    return "Unknown inference model error.";
}

ALIGNETTA_LOGGING_CATEGORY(lcInference, "Inference")

// Exactly one of the two is set.
struct InferenceModel::Engine {
    std::unique_ptr<XnnpackEngine> xnnpack;
    cv::dnn::Net net;
};

namespace {

// The thread count of XNNPACK models; 0 means all cores.
std::atomic<int> gThreadCount{InferenceModel::defaultThreadCount};

bool openCVForced() {
    const char* value = std::getenv("ALIGNETTA_INFERENCE_ENGINE");
    // Only the exact, lower-case value opencv counts.
    return value && std::string_view(value) == "opencv";
}

// The codes follow ONNX's TensorProto data types; any code not listed maps to other.
TensorInfo::ElementType elementTypeFromOnnx(std::uint64_t type) {
    switch (type) {
    case 0: return TensorInfo::ElementType::unknown;
    case 1: return TensorInfo::ElementType::float32;
    case 6: return TensorInfo::ElementType::int32;
    case 7: return TensorInfo::ElementType::int64;
    case 10: return TensorInfo::ElementType::float16;
    case 11: return TensorInfo::ElementType::float64;
    default: return TensorInfo::ElementType::other;
    }
}

// Reads a TensorShapeProto, in which each dim (field 1) is a Dimension whose dim_value (field 1)
// is a varint. A dim without one, such as a named symbolic size, is stored as -1, so dims 1,
// batch, 224 give 1, -1, 224.
bool parseShape(std::string_view data, std::vector<std::int64_t>& shape) {
    ProtobufWireReader reader(data.data(), data.size());
    std::uint32_t field = 0, wire = 0;
    while (reader.next(field, wire)) {
        if (field == 1 && wire == 2) {  // dim
            std::string_view dimData;
            if (!reader.bytes(dimData)) return false;
            ProtobufWireReader dim(dimData.data(), dimData.size());
            std::int64_t value = -1;
            std::uint32_t f = 0, w = 0;
            while (dim.next(f, w)) {
                if (f == 1 && w == 0) {
                    std::uint64_t v = 0;
                    if (!dim.varint(v)) return false;
                    value = static_cast<std::int64_t>(v);
                } else if (!dim.skip(w)) {
                    return false;
                }
            }
            if (!dim.ok()) return false;
            shape.push_back(value);
        } else if (!reader.skip(wire)) {
            return false;
        }
    }
    return reader.ok();
}

// Reads a ValueInfoProto's name and, for tensor types only, the element type and shape. Other
// kinds of type are skipped, which leaves the info's defaults in place.
bool parseValueInfo(std::string_view data, TensorInfo& info) {
    ProtobufWireReader reader(data.data(), data.size());
    std::uint32_t field = 0, wire = 0;
    while (reader.next(field, wire)) {
        std::string_view sub;
        if (field == 1 && wire == 2) {  // name
            if (!reader.bytes(sub)) return false;
            info.name = std::string(sub);
        } else if (field == 2 && wire == 2) {  // TypeProto
            if (!reader.bytes(sub)) return false;
            ProtobufWireReader type(sub.data(), sub.size());
            std::uint32_t f = 0, w = 0;
            while (type.next(f, w)) {
                if (f == 1 && w == 2) {  // tensor_type
                    std::string_view tensorData;
                    if (!type.bytes(tensorData)) return false;
                    ProtobufWireReader tensor(tensorData.data(), tensorData.size());
                    std::uint32_t tf = 0, tw = 0;
                    while (tensor.next(tf, tw)) {
                        if (tf == 1 && tw == 0) {
                            std::uint64_t elem = 0;
                            if (!tensor.varint(elem)) return false;
                            info.elementType = elementTypeFromOnnx(elem);
                        } else if (tf == 2 && tw == 2) {
                            std::string_view shapeData;
                            if (!tensor.bytes(shapeData) || !parseShape(shapeData, info.shape)) return false;
                        } else if (!tensor.skip(tw)) {
                            return false;
                        }
                    }
                    if (!tensor.ok()) return false;
                } else if (!type.skip(w)) {
                    return false;
                }
            }
            if (!type.ok()) return false;
        } else if (!reader.skip(wire)) {
            return false;
        }
    }
    return reader.ok();
}

// The name (field 8) of a TensorProto, without touching its data.
bool parseTensorName(std::string_view data, std::string& name) {
    ProtobufWireReader reader(data.data(), data.size());
    std::uint32_t field = 0, wire = 0;
    while (reader.next(field, wire)) {
        if (field == 8 && wire == 2) {
            std::string_view sub;
            if (!reader.bytes(sub)) return false;
            name = std::string(sub);
        } else if (!reader.skip(wire)) {
            return false;
        }
    }
    return reader.ok();
}

// What load() keeps of a model file; hasGraph tells whether a graph field was present at all.
struct ModelDescription {
    std::vector<TensorInfo> inputs;
    std::vector<TensorInfo> outputs;
    std::map<std::string, std::string> metadata;
    std::string producerName, producerVersion, docString;
    std::int64_t modelVersion = 0;
    bool hasGraph = false;
};

bool parseGraph(std::string_view data, ModelDescription& model) {
    ProtobufWireReader reader(data.data(), data.size());
    // Initializer names are collected in full before inputs are filtered, since they may come
    // after the inputs in the stream.
    std::set<std::string> initializers;
    std::vector<TensorInfo> declaredInputs;
    std::uint32_t field = 0, wire = 0;
    while (reader.next(field, wire)) {
        std::string_view sub;
        if ((field == 5 || field == 11 || field == 12) && wire == 2) {
            if (!reader.bytes(sub)) return false;
            if (field == 5) {
                std::string name;
                if (!parseTensorName(sub, name)) return false;
                initializers.insert(name);
            } else {
                TensorInfo info;
                if (!parseValueInfo(sub, info)) return false;
                (field == 11 ? declaredInputs : model.outputs).push_back(std::move(info));
            }
        } else if (!reader.skip(wire)) {
            return false;
        }
    }
    if (!reader.ok()) return false;
    // A graph input that an initializer also supplies is a weight, not a value to feed, so only
    // the other inputs become the model's inputs.
    for (auto& input : declaredInputs) {
        if (!initializers.count(input.name)) model.inputs.push_back(std::move(input));
    }
    model.hasGraph = true;
    return true;
}

bool parseModel(std::string_view data, ModelDescription& model) {
    ProtobufWireReader reader(data.data(), data.size());
    std::uint32_t field = 0, wire = 0;
    while (reader.next(field, wire)) {
        std::string_view sub;
        // ModelProto fields: producer name 2, producer version 3, doc string 6, graph 7 and
        // metadata entries 14. The model version, field 5, is the one varint read.
        if (wire == 2 && (field == 2 || field == 3 || field == 6 || field == 7 || field == 14)) {
            if (!reader.bytes(sub)) return false;
            if (field == 2) model.producerName = std::string(sub);
            if (field == 3) model.producerVersion = std::string(sub);
            if (field == 6) model.docString = std::string(sub);
            if (field == 7 && !parseGraph(sub, model)) return false;
            if (field == 14) {
                ProtobufWireReader entry(sub.data(), sub.size());
                std::string key, value;
                std::uint32_t f = 0, w = 0;
                while (entry.next(f, w)) {
                    std::string_view text;
                    if ((f == 1 || f == 2) && w == 2) {
                        if (!entry.bytes(text)) return false;
                        (f == 1 ? key : value) = std::string(text);
                    } else if (!entry.skip(w)) {
                        return false;
                    }
                }
                if (!entry.ok()) return false;
                // A key that repeats keeps its last value.
                model.metadata[key] = value;
            }
        } else if (field == 5 && wire == 0) {
            std::uint64_t version = 0;
            if (!reader.varint(version)) return false;
            model.modelVersion = static_cast<std::int64_t>(version);
        } else if (!reader.skip(wire)) {
            return false;
        }
    }
    // A file with no graph is rejected even when every field parsed.
    return reader.ok() && model.hasGraph;
}

const TensorInfo* findTensor(const std::vector<TensorInfo>& list, const std::string& name) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const TensorInfo& t) { return t.name == name; });
    // The pointer points into the list and stays valid only while the list is unchanged.
    return it == list.end() ? nullptr : &*it;
}

// One read of the whole file (the pose models are tens of megabytes).
std::vector<char> readWholeFile(const std::string& path, off_t size) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes(static_cast<std::size_t>(size));
    // Fails on a short read, and also when bytes remain past the size that stat reported, which
    // means the file changed between the two calls.
    if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) || file.peek() != EOF) {
        throw InferenceModelError(InferenceModelError::Code::unreadable, path);
    }
    return bytes;
}

}  // namespace

std::unique_ptr<InferenceModel> InferenceModel::load(const std::string& path, InferenceEngine engine) {
    struct stat status {};
    // A path that stat cannot resolve counts as not found.
    if (path.empty() || ::stat(path.c_str(), &status) != 0) {
        throw InferenceModelError(InferenceModelError::Code::fileNotFound, path);
    }
    // Directories and other non-regular files are reported as unreadable.
    if (!S_ISREG(status.st_mode)) throw InferenceModelError(InferenceModelError::Code::unreadable, path);

    std::vector<char> bytes = readWholeFile(path, status.st_size);

    ModelDescription description;
    // An empty file is rejected before any parsing.
    if (bytes.empty() || !parseModel(std::string_view(bytes.data(), bytes.size()), description)) {
        throw InferenceModelError(InferenceModelError::Code::unreadable, path);
    }

    std::unique_ptr<InferenceModel> model(new InferenceModel());
    model->path_ = path;
    model->inputs_ = std::move(description.inputs);
    model->outputs_ = std::move(description.outputs);
    model->metadata_ = std::move(description.metadata);
    model->producerName_ = std::move(description.producerName);
    model->producerVersion_ = std::move(description.producerVersion);
    model->docString_ = std::move(description.docString);
    model->modelVersion_ = description.modelVersion;
    model->engine_ = std::make_unique<Engine>();

    // XNNPACK is tried when requested, or in automatic mode unless the environment forces OpenCV.
    if (engine == InferenceEngine::xnnpack || (engine == InferenceEngine::automatic && !openCVForced())) {
        std::string whyNot;
        // Parses the same bytes into a graph with its weights. A null result records why XNNPACK
        // is skipped.
        auto graph = OnnxGraph::parse(std::string_view(bytes.data(), bytes.size()));
        // The graph holds its own copy of the weights: the file's bytes go
        // before the engine is built (a fallback reads them again).
        std::vector<char>().swap(bytes);
        if (!graph) {
            whyNot = "the graph could not be read";
        } else {
            model->engine_->xnnpack =
                XnnpackEngine::build(std::move(*graph), model->inputs_, model->outputs_, gThreadCount, whyNot);
        }
        // Releases whatever the parsed graph still holds before the trim, so that memory is
        // returned as well.
        graph.reset();
        // Hand the load's freed buffers back to the system: otherwise they stay
        // in the process's heap for as long as it runs.
        ::malloc_trim(0);
        if (model->engine_->xnnpack) {
            model->engineKind_ = InferenceEngine::xnnpack;
            return model;
        }
        // Read again for the OpenCV fallback, because the first copy was released before the
        // build.
        bytes = readWholeFile(path, status.st_size);
        // An explicit XNNPACK request never falls back; the build's reason goes into the error.
        if (engine == InferenceEngine::xnnpack) {
            throw InferenceModelError(InferenceModelError::Code::loadFailed, path + ": " + whyNot);
        }
        qCInfo(lcInference).noquote() << "Running" << QFileInfo(QString::fromStdString(path)).fileName()
                                      << "on OpenCV DNN:" << QString::fromStdString(whyNot);
    }

    try {
        // Parses the net from the in-memory bytes and runs it on OpenCV's own CPU backend.
        model->engine_->net = cv::dnn::readNetFromONNX(bytes.data(), bytes.size());
        model->engine_->net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        model->engine_->net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    } catch (const cv::Exception& error) {
        throw InferenceModelError(InferenceModelError::Code::loadFailed, path + ": " + error.msg);
    }
    // A net that comes back empty without an exception still counts as a load failure.
    if (model->engine_->net.empty()) {
        throw InferenceModelError(InferenceModelError::Code::loadFailed, path);
    }
    return model;
}

InferenceModel::~InferenceModel() = default;

const TensorInfo* InferenceModel::input(const std::string& name) const { return findTensor(inputs_, name); }

const TensorInfo* InferenceModel::output(const std::string& name) const { return findTensor(outputs_, name); }

void InferenceModel::setInput(const std::string& name, const cv::Mat& tensor) {
    // An undeclared name, a tensor that is not float and an empty tensor are all reported as
    // unknownInput.
    if (!input(name) || tensor.depth() != CV_32F || tensor.empty()) {
        throw InferenceModelError(InferenceModelError::Code::unknownInput, name);
    }
    if (engine_->xnnpack) {
        // The runtime holds the only copy of the weights: a new thread count
        // builds the engine again from the file, before its inputs are set.
        if (!engine_->xnnpack->runsOn(gThreadCount)) engine_ = std::move(load(path_, InferenceEngine::xnnpack)->engine_);
        return engine_->xnnpack->setInput(name, tensor);
    }
    try {
        // OpenCV errors become inferenceFailed, carrying the input name.
        engine_->net.setInput(tensor, name);
    } catch (const cv::Exception& error) {
        throw InferenceModelError(InferenceModelError::Code::inferenceFailed, name + ": " + error.msg);
    }
}

void InferenceModel::run(const std::vector<std::string>& outputNames, std::vector<cv::Mat>& outputs) {
    // Every name is checked before either engine runs, so one bad name means nothing runs.
    for (const auto& name : outputNames) {
        if (!output(name)) throw InferenceModelError(InferenceModelError::Code::unknownOutput, name);
    }
    // XNNPACK receives the current thread count on every run; OpenCV uses the count that
    // setThreadCount() gave it.
    if (engine_->xnnpack) return engine_->xnnpack->run(outputNames, outputs, gThreadCount);
    try {
        std::vector<cv::String> names(outputNames.begin(), outputNames.end());
        engine_->net.forward(outputs, names);
    } catch (const cv::Exception& error) {
        throw InferenceModelError(InferenceModelError::Code::inferenceFailed, error.msg);
    }
}

bool InferenceModel::outputIsChannelsLast(const std::string& name) const {
    // Always false on OpenCV DNN.
    return engine_->xnnpack && engine_->xnnpack->outputIsChannelsLast(name);
}

void InferenceModel::setThreadCount(int count) {
    // Counts of zero or below mean all cores. setThreadCount(4) stores 4 for both engines, while
    // setThreadCount(-2) stores 0 and gives OpenCV -1, its default.
    gThreadCount = count > 0 ? count : 0;
    cv::setNumThreads(count > 0 ? count : -1);
}

int InferenceModel::threadCount() {
    const int count = gThreadCount;
    // Reports a real number: with 0 stored, an 8-core machine gives 8, and the result is never
    // less than 1.
    return count > 0 ? count : std::max(1, cv::getNumberOfCPUs());
}

}  // namespace alignetta
