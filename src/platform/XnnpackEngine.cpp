/*
 * Translates an ONNX graph into an XNNPACK subgraph and runs it. GraphBuilder walks the nodes once
 * and fills a Plan: value specs, closures that define each node from the XNNPACK ids of those
 * values, repacked constants, and descriptions of the external inputs and outputs. A 4-D tensor
 * that passes through an NHWC-to-NCHW Transpose is tracked as channels-last, so Conv and Resize
 * work on NHWC data, and a Relu or Clip that is a node's only consumer becomes that node's clamp
 * range. build() allocates padded input buffers and cv::Mat outputs, creates one runtime and then
 * frees the convolution weights XNNPACK has copied, which fixes the thread count. run() binds the
 * buffers as externals, inputs first and outputs after them, and invokes the runtime.
 */
#include "platform/XnnpackEngine.h"

#if ALIGNETTA_HAS_XNNPACK
#include <pthreadpool.h>
#include <xnnpack.h>
#endif

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace alignetta {

#if ALIGNETTA_HAS_XNNPACK

namespace {

using Shape = std::vector<std::int64_t>;
// Infinite bounds mean that no clamp applies.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Larger tensors (1 GiB of floats) are refused rather than allocated.
constexpr std::int64_t kMaxElements = std::int64_t{1} << 28;

// One tensor of the XNNPACK subgraph: its NHWC (or plain) dims, its constant
// data if any, and its external id for graph inputs and outputs.
struct ValueSpec {
    std::vector<std::size_t> dims;
    // Non-null only for constants; it points into Plan::constants, which must outlive every
    // runtime that reads it.
    const float* data = nullptr;
    // Stays XNN_INVALID_VALUE_ID for internal values; inputs take ids from 0 and outputs follow
    // them.
    std::uint32_t externalId = XNN_INVALID_VALUE_ID;
    std::uint32_t flags = 0;
};

// Defines one node, given the XNNPACK ids of the values in plan order.
using NodeSpec = std::function<xnn_status(xnn_subgraph_t, const std::vector<std::uint32_t>&)>;

// Why the builder stops; caught in build(), never leaves this file.
struct Unsupported {
    std::string reason;
};

// Callers rely on this never returning, so checks can be written as plain ifs.
[[noreturn]] void unsupported(std::string reason) { throw Unsupported{std::move(reason)}; }

// xnn_initialize runs once per process; later calls return the cached status.
xnn_status initializeOnce() {
    static std::once_flag once;
    static xnn_status status = xnn_status_uninitialized;
    std::call_once(once, [] { status = xnn_initialize(nullptr); });
    return status;
}

// For example, {1, 3, 224, 224} becomes "[1, 3, 224, 224]".
std::string shapeText(const Shape& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

}  // namespace

struct XnnpackEngine::Plan {
    struct External {
        std::string name;
        // The index of the value in Plan::values.
        std::size_t value = 0;
        // Physical dimensions: NHWC for an output held channels-last.
        std::vector<std::size_t> dims;
        bool channelsLast = false;
        // Filled in only for inputs, where it sizes the buffer and checks setInput.
        std::size_t elements = 0;
    };
    std::vector<ValueSpec> values;
    std::vector<NodeSpec> nodes;
    std::vector<std::string> nodeNames;
    // Repacked weights and constants; XNNPACK reads them while runtimes live.
    std::vector<std::unique_ptr<std::vector<float>>> constants;
    // Values that XNNPACK copies into its operators when a runtime is
    // created (convolution filters and biases): freed once it has, so the
    // weights are held once. No runtime can be made from the plan after that.
    std::vector<std::size_t> packedWeights;
    bool weightsReleased = false;
    std::vector<External> inputs;
    std::vector<External> outputs;
    // Indexed like inputs; run() binds entry i to external id i.
    std::vector<std::vector<float>> inputBuffers;  // padded by XNN_EXTRA_BYTES
    // Indexed like outputs, with each output's physical dimensions.
    std::vector<cv::Mat> outputBuffers;
};

struct XnnpackEngine::Runtime {
    // pool stays null when the runtime uses one thread. The destructor deletes the runtime before
    // the pool it runs on.
    xnn_runtime_t runtime = nullptr;
    pthreadpool_t pool = nullptr;
    int threads = 1;
    ~Runtime() {
        if (runtime) xnn_delete_runtime(runtime);
        if (pool) pthreadpool_destroy(pool);
    }
};

namespace {

// Walks the ONNX nodes in order and writes the plan: values, nodes and the
// repacked constants. Throws Unsupported for anything it does not take.
class GraphBuilder {
public:
    // Keeps references; both the graph and the plan must outlive the builder.
    GraphBuilder(const OnnxGraph& graph, XnnpackEngine::Plan& plan) : graph_(graph), plan_(plan) {}

    void build(const std::vector<TensorInfo>& inputs, const std::vector<TensorInfo>& outputs) {
        // graphOutputs_ maps each declared output name to its position, which also sets its
        // external id.
        for (std::size_t i = 0; i < outputs.size(); ++i) graphOutputs_[outputs[i].name] = i;
        plan_.outputs.resize(outputs.size());
        for (const OnnxNode& node : graph_.nodes) {
            // Every mention is counted, so a tensor read twice by the same node counts 2 and its
            // producer is not folded with a clamp.
            for (const std::string& input : node.inputs) ++useCount_[input];
        }
        for (std::size_t i = 0; i < graph_.nodes.size(); ++i) {
            // consumer_ keeps the last node that reads each name, which is the only reader when
            // the count is 1.
            for (const std::string& input : graph_.nodes[i].inputs) consumer_[input] = i;
        }

        for (std::size_t i = 0; i < inputs.size(); ++i) defineInput(inputs[i], static_cast<std::uint32_t>(i));
        for (std::size_t i = 0; i < graph_.nodes.size(); ++i) {
            // A folded clamp is skipped because its producer already writes the clamp's output.
            if (!folded_.count(i)) defineNode(graph_.nodes[i]);
        }
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            const auto it = tensors_.find(outputs[i].name);
            // An empty name means no node wrote this output through defineOutput, which is the
            // case, for example, when a declared output is a graph input.
            if (it == tensors_.end() || plan_.outputs[i].name.empty()) {
                unsupported("graph output " + outputs[i].name + " is not computed by a node");
            }
            const Shape& declared = outputs[i].shape;
            const Shape& computed = it->second.shape;
            bool matches = declared.size() == computed.size();
            for (std::size_t d = 0; matches && d < declared.size(); ++d) {
                // A negative declared dimension is symbolic and matches any computed size.
                matches = declared[d] < 0 || declared[d] == computed[d];
            }
            if (!matches) {
                unsupported("output " + outputs[i].name + " is declared " + shapeText(declared) + " but computes " +
                            shapeText(computed));
            }
        }
    }

private:
    struct Tensor {
        std::size_t value = 0;
        Shape shape;                // as the ONNX graph sees it
        bool channelsLast = false;  // a 4-D NCHW tensor held as NHWC
    };

    // For example, logical NCHW [1, 3, 8, 8] held channels-last gives physical [1, 8, 8, 3].
    static std::vector<std::size_t> physicalDims(const Shape& shape, bool channelsLast) {
        if (channelsLast) {
            return {static_cast<std::size_t>(shape[0]), static_cast<std::size_t>(shape[2]),
                    static_cast<std::size_t>(shape[3]), static_cast<std::size_t>(shape[1])};
        }
        return std::vector<std::size_t>(shape.begin(), shape.end());
    }

    std::size_t addValue(ValueSpec spec) {
        // The returned index is also the position in the ids vector built by createRuntime, which
        // the node closures index.
        plan_.values.push_back(std::move(spec));
        return plan_.values.size() - 1;
    }

    // A buffer of `size` floats with room for the padding keep() adds, so
    // that large filters are not copied once more.
    static std::vector<float> paddedBuffer(std::size_t size) {
        std::vector<float> data;
        // Reserving room for keep()'s padding lets its resize stay within capacity, so the filter
        // is neither reallocated nor copied.
        data.reserve(size + XNN_EXTRA_BYTES / sizeof(float));
        data.resize(size);
        return data;
    }

    // Static data padded with XNN_EXTRA_BYTES, as XNNPACK may read past the end.
    const float* keep(std::vector<float> data) {
        // The zero padding lets XNNPACK read past the end. The vector lives behind a unique_ptr,
        // so data() stays valid as constants grows.
        data.resize(data.size() + XNN_EXTRA_BYTES / sizeof(float), 0.0f);
        plan_.constants.push_back(std::make_unique<std::vector<float>>(std::move(data)));
        return plan_.constants.back()->data();
    }

    std::size_t constantValue(std::vector<std::size_t> dims, std::vector<float> data) {
        ValueSpec spec;
        spec.dims = std::move(dims);
        spec.data = keep(std::move(data));
        return addValue(std::move(spec));
    }

    void addNode(const OnnxNode& node, NodeSpec spec) {
        plan_.nodes.push_back(std::move(spec));
        // The label used in error messages, such as "Conv conv1", or the output name when the node
        // has no name.
        plan_.nodeNames.push_back(node.opType + " " + (node.name.empty() ? node.outputs.front() : node.name));
    }

    void defineInput(const TensorInfo& info, std::uint32_t externalId) {
        if (info.elementType != TensorInfo::ElementType::float32) unsupported("input " + info.name + " is not float");
        checkSize("input " + info.name, info.shape);
        ValueSpec spec;
        spec.dims = physicalDims(info.shape, false);
        spec.externalId = externalId;
        spec.flags = XNN_VALUE_FLAG_EXTERNAL_INPUT;
        XnnpackEngine::Plan::External external;
        external.name = info.name;
        external.value = addValue(spec);
        external.dims = spec.dims;
        external.elements = 1;
        for (std::size_t d : spec.dims) external.elements *= d;
        plan_.inputs.push_back(external);
        // A 4-D input is held as given (not channels-last); only a Transpose marks it NHWC.
        tensors_[info.name] = Tensor{external.value, info.shape, false};
    }

    static void checkSize(const std::string& name, const Shape& shape) {
        std::int64_t elements = 1;
        for (std::int64_t d : shape) {
            // A zero or negative dimension is refused. Both factors are at most 2^28, so elements
            // * d fits in int64: [1, 3, 16384, 16384] gives 3·2^28 and is refused.
            if (d <= 0) unsupported(name + " has the empty or symbolic shape " + shapeText(shape));
            if (d > kMaxElements || elements * d > kMaxElements) unsupported(name + " is too large");
            elements *= d;
        }
    }

    // The value a node writes; graph outputs become external outputs.
    std::size_t defineOutput(const std::string& name, const Shape& shape, bool channelsLast) {
        checkSize(name, shape);
        // Each tensor name may be written only once.
        if (tensors_.count(name)) unsupported(name + " is written twice");
        ValueSpec spec;
        spec.dims = physicalDims(shape, channelsLast);
        const auto output = graphOutputs_.find(name);
        if (output != graphOutputs_.end()) {
            // The external id is the input count plus the output's position: with 2 inputs, output
            // 1 gets id 3, the same number run() binds.
            spec.externalId = static_cast<std::uint32_t>(plan_.inputs.size() + output->second);
            spec.flags = XNN_VALUE_FLAG_EXTERNAL_OUTPUT;
        }
        const std::size_t value = addValue(spec);
        if (output != graphOutputs_.end()) {
            auto& external = plan_.outputs[output->second];
            external.name = name;
            external.value = value;
            external.dims = spec.dims;
            external.channelsLast = channelsLast;
        }
        tensors_[name] = Tensor{value, shape, channelsLast};
        return value;
    }

    const Tensor& tensor(const std::string& name) const {
        const auto it = tensors_.find(name);
        if (it == tensors_.end()) {
            // The message tells a constant used where a computed tensor is expected apart from a
            // tensor that has not been produced yet.
            unsupported(graph_.initializer(name) ? "constant " + name + " used as a computed tensor"
                                                 : "tensor " + name + " is used before it is computed");
        }
        return it->second;
    }

    const OnnxTensor& floatConstant(const std::string& name, const char* what) const {
        const OnnxTensor* constant = graph_.initializer(name);
        // The float data must hold exactly the declared element count.
        if (!constant || !constant->isFloat() ||
            static_cast<std::int64_t>(constant->floats.size()) != constant->elementCount()) {
            unsupported(std::string(what) + " " + name + " is not a float constant");
        }
        return *constant;
    }

    std::optional<float> scalarConstant(const OnnxNode& node, std::size_t index) const {
        // An absent input, or one with an empty name, means no bound.
        if (index >= node.inputs.size() || node.inputs[index].empty()) return std::nullopt;
        const OnnxTensor& value = floatConstant(node.inputs[index], "bound");
        if (value.floats.size() != 1) unsupported("bound " + node.inputs[index] + " is not a scalar");
        return value.floats.front();
    }

    // The output range of a Relu or Clip node.
    std::pair<float, float> clampBounds(const OnnxNode& node) const {
        if (node.opType == "Relu") return {0.0f, kInfinity};
        float low = -kInfinity, high = kInfinity;
        // Attributes, as older Clip uses them, are read first; constant inputs, as newer Clip uses
        // them, override them.
        if (const OnnxAttribute* a = node.attribute("min"); a && a->f) low = *a->f;
        if (const OnnxAttribute* a = node.attribute("max"); a && a->f) high = *a->f;
        if (auto v = scalarConstant(node, 1)) low = *v;
        if (auto v = scalarConstant(node, 2)) high = *v;
        return {low, high};
    }

    // When the node's only consumer is a Relu or Clip, the node clamps its own
    // output instead: the clamp is folded and the node writes its result.
    std::pair<float, float> foldClamp(const OnnxNode& node, std::string& outputName) {
        outputName = node.outputs.front();
        // Folding is refused when the output is a graph output or is read anything other than
        // exactly once.
        if (graphOutputs_.count(outputName) || useCount_[outputName] != 1) return {-kInfinity, kInfinity};
        const std::size_t index = consumer_[outputName];
        const OnnxNode& next = graph_.nodes[index];
        // It also requires a default-domain Relu or Clip that reads this output as its first
        // input.
        if ((next.opType != "Relu" && next.opType != "Clip") || !next.domain.empty() || next.inputs.empty() ||
            next.inputs[0] != outputName) {
            return {-kInfinity, kInfinity};
        }
        // folded_ makes build() skip that clamp; outputName now names the clamp's output, which
        // the producer writes instead.
        folded_.insert(index);
        outputName = next.outputs.front();
        return clampBounds(next);
    }

    void defineNode(const OnnxNode& node) {
        // The default domain appears either empty or as "ai.onnx".
        if (!node.domain.empty() && node.domain != "ai.onnx") unsupported("operator " + node.domain + "." + node.opType);
        if (node.inputs.empty() || node.outputs.size() != 1) unsupported("operator " + node.opType + " with this arity");
        const std::string& op = node.opType;
        if (op == "Conv") return convolution(node);
        if (op == "Add" || op == "Sub" || op == "Mul" || op == "Div") return binary(node);
        if (op == "Relu" || op == "Clip") return clamp(node);
        if (op == "Sigmoid") return sigmoid(node);
        if (op == "Resize") return resize(node);
        if (op == "Transpose") return transpose(node);
        unsupported("operator " + op);
    }

    void convolution(const OnnxNode& node) {
        // Conv needs an input tracked as channels-last, meaning one that came through an
        // NHWC-to-NCHW Transpose or a convolution or resize.
        const Tensor x = tensor(node.inputs[0]);
        if (!x.channelsLast) unsupported("Conv on a tensor that is not NCHW");
        if (node.inputs.size() < 2) unsupported("Conv without weights");
        const OnnxTensor& weights = floatConstant(node.inputs[1], "Conv weights");
        if (weights.dims.size() != 4) unsupported("Conv weights of rank " + std::to_string(weights.dims.size()));
        const std::int64_t outChannels = weights.dims[0], groupIn = weights.dims[1];
        const std::int64_t kh = weights.dims[2], kw = weights.dims[3];
        const std::int64_t groups = node.intAttribute("group", 1);
        const std::int64_t channels = x.shape[1];
        // For example, 32 channels with group 32 need weights [32, 1, kh, kw]: groupIn · groups =
        // 32.
        if (groups <= 0 || groupIn * groups != channels || outChannels % groups != 0) {
            unsupported("Conv channel counts do not match");
        }
        // kernel_shape defaults to the weights' spatial size and must agree with it when given.
        const Shape kernel = node.intsAttribute("kernel_shape", {kh, kw});
        const Shape strides = node.intsAttribute("strides", {1, 1});
        const Shape dilations = node.intsAttribute("dilations", {1, 1});
        Shape pads = node.intsAttribute("pads", {0, 0, 0, 0});
        const std::string autoPad = node.stringAttribute("auto_pad", "NOTSET");
        // VALID means no padding; SAME_UPPER and SAME_LOWER are refused.
        if (autoPad == "VALID") pads = {0, 0, 0, 0};
        else if (autoPad != "NOTSET") unsupported("Conv auto_pad " + autoPad);
        if (kernel != Shape{kh, kw} || strides.size() != 2 || dilations.size() != 2 || pads.size() != 4) {
            unsupported("Conv attributes that are not 2-D");
        }
        for (std::int64_t v : strides) if (v <= 0) unsupported("Conv stride");
        for (std::int64_t v : dilations) if (v <= 0) unsupported("Conv dilation");
        for (std::int64_t v : pads) if (v < 0) unsupported("Conv padding");
        // ONNX pads are [top, left, bottom, right]; TensorFlow-style SAME
        // padding arrives here as an explicit, asymmetric pair.
        const std::int64_t top = pads[0], left = pads[1], bottom = pads[2], right = pads[3];
        // The padded input must cover at least one dilated kernel extent, which keeps the output
        // size at 1 or more.
        if (x.shape[2] + top + bottom < dilations[0] * (kh - 1) + 1 ||
            x.shape[3] + left + right < dilations[1] * (kw - 1) + 1) {
            unsupported("Conv kernel larger than its padded input");
        }
        // For example, height 224, pads 0 and 1, kernel 3, dilation 1 and stride 2 give (224 + 1 -
        // 3) / 2 + 1 = 112.
        const std::int64_t outHeight = (x.shape[2] + top + bottom - (dilations[0] * (kh - 1) + 1)) / strides[0] + 1;
        const std::int64_t outWidth = (x.shape[3] + left + right - (dilations[1] * (kw - 1) + 1)) / strides[1] + 1;

        // A zero bias is used when none is given.
        std::vector<float> bias(static_cast<std::size_t>(outChannels), 0.0f);
        if (node.inputs.size() > 2 && !node.inputs[2].empty()) {
            const OnnxTensor& b = floatConstant(node.inputs[2], "Conv bias");
            if (b.elementCount() != outChannels) unsupported("Conv bias size");
            bias.assign(b.floats.begin(), b.floats.end());
        }

        // ONNX weights are [O, I/g, kh, kw]. XNNPACK wants [O, kh, kw, I/g],
        // or [1, kh, kw, O] for a depthwise convolution.
        const bool depthwise = groups == channels && groups > 1;
        // Raw ONNX weights; they stay alive until build() releases the graph.
        const float* w = weights.floats.data();
        std::vector<float> filter = paddedBuffer(weights.floats.size());
        std::vector<std::size_t> filterDims;
        if (depthwise) {
            // With groupIn 1 the source index is (o·kh + y)·kw + x. With 3×3 kernels and 32
            // outputs, o = 5, y = 1, x = 2 moves from 50 to (1·3 + 2)·32 + 5 = 165.
            for (std::int64_t o = 0; o < outChannels; ++o)
                for (std::int64_t y = 0; y < kh; ++y)
                    for (std::int64_t xx = 0; xx < kw; ++xx)
                        filter[(y * kw + xx) * outChannels + o] = w[(o * kh + y) * kw + xx];
            filterDims = {1, static_cast<std::size_t>(kh), static_cast<std::size_t>(kw),
                          static_cast<std::size_t>(outChannels)};
        } else {
            // Each output channel's kh×kw×groupIn block becomes contiguous, with input channels
            // innermost.
            for (std::int64_t o = 0; o < outChannels; ++o)
                for (std::int64_t i = 0; i < groupIn; ++i)
                    for (std::int64_t y = 0; y < kh; ++y)
                        for (std::int64_t xx = 0; xx < kw; ++xx)
                            filter[((o * kh + y) * kw + xx) * groupIn + i] = w[((o * groupIn + i) * kh + y) * kw + xx];
            filterDims = {static_cast<std::size_t>(outChannels), static_cast<std::size_t>(kh),
                          static_cast<std::size_t>(kw), static_cast<std::size_t>(groupIn)};
        }
        const std::size_t filterValue = constantValue(filterDims, std::move(filter));
        const std::size_t biasValue = constantValue({static_cast<std::size_t>(outChannels)}, std::move(bias));
        // Filter and bias are recorded so that releasePackedWeights can free them once a runtime
        // holds its copies.
        plan_.packedWeights.push_back(filterValue);
        plan_.packedWeights.push_back(biasValue);

        std::string outputName;
        const auto [low, high] = foldClamp(node, outputName);
        // The logical shape is NCHW while the value is stored NHWC.
        const std::size_t output = defineOutput(outputName, {x.shape[0], outChannels, outHeight, outWidth}, true);
        const std::size_t input = x.value;
        const auto u = [](std::int64_t v) { return static_cast<std::uint32_t>(v); };
        // The closure captures plain indexes and sizes by copy, so it can define the node again
        // for any later runtime.
        addNode(node, [=](xnn_subgraph_t s, const std::vector<std::uint32_t>& ids) {
            if (depthwise) {
                // outChannels / channels is the depth multiplier: 64 outputs on 32 channels give
                // 2.
                return xnn_define_depthwise_convolution_2d(
                    s, u(top), u(right), u(bottom), u(left), u(kh), u(kw), u(strides[0]), u(strides[1]),
                    u(dilations[0]), u(dilations[1]), u(outChannels / channels), static_cast<std::size_t>(channels),
                    low, high, ids[input], ids[filterValue], ids[biasValue], ids[output], 0);
            }
            // Here groups, the input channels per group and the output channels per group describe
            // a grouped or ordinary convolution.
            return xnn_define_convolution_2d(s, u(top), u(right), u(bottom), u(left), u(kh), u(kw), u(strides[0]),
                                             u(strides[1]), u(dilations[0]), u(dilations[1]), u(groups),
                                             static_cast<std::size_t>(groupIn),
                                             static_cast<std::size_t>(outChannels / groups), low, high, ids[input],
                                             ids[filterValue], ids[biasValue], ids[output], 0);
        });
    }

    // A constant operand of an elementwise node, shaped and laid out like
    // its partner: leading ones up to the partner's rank, then NCHW -> NHWC
    // when the partner is held channels-last.
    std::size_t operandConstant(const OnnxTensor& constant, std::size_t rank, bool channelsLast, Shape& logical) {
        // Leading ones bring the constant up to its partner's rank: a bias [64, 1, 1] at rank 4
        // becomes [1, 64, 1, 1].
        if (constant.dims.size() > rank) unsupported("constant of higher rank than its operand");
        logical.assign(rank - constant.dims.size(), 1);
        logical.insert(logical.end(), constant.dims.begin(), constant.dims.end());
        std::vector<float> data = constant.floats;
        // channelsLast implies rank 4, because binary() forces it; the data is reordered into NHWC
        // element order.
        if (channelsLast) {
            const std::int64_t n = logical[0], c = logical[1], h = logical[2], w = logical[3];
            for (std::int64_t b = 0; b < n; ++b)
                for (std::int64_t ch = 0; ch < c; ++ch)
                    for (std::int64_t y = 0; y < h; ++y)
                        for (std::int64_t xx = 0; xx < w; ++xx)
                            data[((b * h + y) * w + xx) * c + ch] = constant.floats[((b * c + ch) * h + y) * w + xx];
        }
        return constantValue(physicalDims(logical, channelsLast), std::move(data));
    }

    void binary(const OnnxNode& node) {
        if (node.inputs.size() != 2) unsupported(node.opType + " with " + std::to_string(node.inputs.size()) + " inputs");
        const bool constant[2] = {graph_.initializer(node.inputs[0]) != nullptr,
                                  graph_.initializer(node.inputs[1]) != nullptr};
        if (constant[0] && constant[1]) unsupported(node.opType + " of two constants");
        // The computed operand decides the layout and the starting rank.
        const Tensor& first = tensor(node.inputs[constant[0] ? 1 : 0]);
        const bool channelsLast = first.channelsLast;
        std::size_t rank = first.shape.size();
        if (!constant[0] && !constant[1]) {
            const Tensor& second = tensor(node.inputs[1]);
            if (second.channelsLast != channelsLast) unsupported(node.opType + " of NCHW and NHWC tensors");
            rank = std::max(rank, second.shape.size());
        }
        // Channels-last operands are always 4-D, so a constant is brought up to 4 dimensions.
        if (channelsLast) rank = 4;

        std::size_t values[2] = {};
        Shape shapes[2];
        for (int i = 0; i < 2; ++i) {
            if (constant[i]) {
                values[i] = operandConstant(floatConstant(node.inputs[i], "operand"), rank, channelsLast, shapes[i]);
            } else {
                const Tensor& t = tensor(node.inputs[i]);
                values[i] = t.value;
                // Leading ones align shapes from the right, as ONNX broadcasting does.
                shapes[i].assign(rank - t.shape.size(), 1);
                shapes[i].insert(shapes[i].end(), t.shape.begin(), t.shape.end());
            }
        }
        Shape shape(rank);
        for (std::size_t d = 0; d < rank; ++d) {
            const std::int64_t a = shapes[0][d], b = shapes[1][d];
            // For example, [1, 64, 56, 56] with [1, 64, 1, 1] gives [1, 64, 56, 56]; 3 against 4
            // in the same place is refused.
            if (a != b && a != 1 && b != 1) unsupported(node.opType + " of shapes that do not broadcast");
            shape[d] = std::max(a, b);
        }

        std::string outputName;
        const auto [low, high] = foldClamp(node, outputName);
        const std::size_t output = defineOutput(outputName, shape, channelsLast);
        const std::size_t a = values[0], b = values[1];
        const std::string op = node.opType;
        addNode(node, [=](xnn_subgraph_t s, const std::vector<std::uint32_t>& ids) {
            if (op == "Add") return xnn_define_add2(s, low, high, ids[a], ids[b], ids[output], 0);
            if (op == "Sub") return xnn_define_subtract(s, low, high, ids[a], ids[b], ids[output], 0);
            if (op == "Mul") return xnn_define_multiply2(s, low, high, ids[a], ids[b], ids[output], 0);
            // Only Add, Sub, Mul and Div reach binary(), so the remaining case is Div.
            return xnn_define_divide(s, low, high, ids[a], ids[b], ids[output], 0);
        });
    }

    void clamp(const OnnxNode& node) {
        // A clamp that could not be folded becomes its own node with the same layout as its input.
        const Tensor x = tensor(node.inputs[0]);
        const auto [low, high] = clampBounds(node);
        const std::size_t output = defineOutput(node.outputs.front(), x.shape, x.channelsLast);
        const std::size_t input = x.value;
        addNode(node, [=](xnn_subgraph_t s, const std::vector<std::uint32_t>& ids) {
            return xnn_define_clamp(s, low, high, ids[input], ids[output], 0);
        });
    }

    void sigmoid(const OnnxNode& node) {
        const Tensor x = tensor(node.inputs[0]);
        const std::size_t output = defineOutput(node.outputs.front(), x.shape, x.channelsLast);
        const std::size_t input = x.value;
        addNode(node, [=](xnn_subgraph_t s, const std::vector<std::uint32_t>& ids) {
            return xnn_define_sigmoid(s, ids[input], ids[output], 0);
        });
    }

    void resize(const OnnxNode& node) {
        // From opset 11 on, Resize takes roi, scales and sizes as inputs 1 to 3.
        if (graph_.opsetVersion < 11) unsupported("Resize before opset 11");
        const Tensor x = tensor(node.inputs[0]);
        if (!x.channelsLast) unsupported("Resize of a tensor that is not NCHW");
        const std::string mode = node.stringAttribute("mode", "nearest");
        if (mode != "linear") unsupported("Resize mode " + mode);
        if (node.intAttribute("exclude_outside", 0) != 0) unsupported("Resize with exclude_outside");

        Shape size;
        // Constant sizes take precedence over scales.
        if (node.inputs.size() > 3 && !node.inputs[3].empty()) {
            const OnnxTensor* sizes = graph_.initializer(node.inputs[3]);
            if (!sizes || !sizes->isInteger()) unsupported("Resize sizes that are not constant");
            size = sizes->ints;
        } else if (node.inputs.size() > 2 && !node.inputs[2].empty()) {
            const OnnxTensor& scales = floatConstant(node.inputs[2], "Resize scales");
            if (scales.floats.size() == 4) {
                for (int d = 0; d < 4; ++d) {
                    // The output size is the floor of dimension times scale: 28 × 2.0 gives 56.
                    size.push_back(static_cast<std::int64_t>(std::floor(x.shape[d] * scales.floats[d])));
                }
            }
        }
        // Batch and channels must not change. Scales that do not have four entries leave size
        // empty, and the resize is refused.
        if (size.size() != 4 || size[0] != x.shape[0] || size[1] != x.shape[1] || size[2] <= 0 || size[3] <= 0) {
            unsupported("Resize that is not a 2-D resize of an NCHW tensor");
        }

        // The sampling grid: half-pixel centres (XNNPACK's default, and what
        // TensorFlow's half_pixel_centers export becomes), corners aligned,
        // or TensorFlow 1's legacy asymmetric grid.
        const std::string transform = node.stringAttribute("coordinate_transformation_mode", "half_pixel");
        std::uint32_t flags = 0;
        // pytorch_half_pixel differs from half_pixel only when an output dimension is 1, so with
        // both dimensions above 1 it uses the default grid.
        if (transform == "half_pixel" || (transform == "pytorch_half_pixel" && size[2] > 1 && size[3] > 1)) {
            flags = 0;
        } else if (transform == "align_corners") {
            flags = XNN_FLAG_ALIGN_CORNERS;
        } else if (transform == "asymmetric") {
            flags = XNN_FLAG_TENSORFLOW_LEGACY_MODE;
        } else {
            unsupported("Resize coordinate_transformation_mode " + transform);
        }
        const std::size_t output = defineOutput(node.outputs.front(), size, true);
        const std::size_t input = x.value;
        const auto height = static_cast<std::size_t>(size[2]), width = static_cast<std::size_t>(size[3]);
        addNode(node, [=](xnn_subgraph_t s, const std::vector<std::uint32_t>& ids) {
            // The output height and width are fixed when the node is defined; the flags choose the
            // grid.
            return xnn_define_static_resize_bilinear_2d(s, height, width, ids[input], ids[output], flags);
        });
    }

    // The NHWC <-> NCHW transposes cost nothing: they only change how the
    // graph names the layout the data already has.
    void transpose(const OnnxNode& node) {
        const Tensor x = tensor(node.inputs[0]);
        const Shape perm = node.intsAttribute("perm", {});
        const std::string& name = node.outputs.front();
        // A Transpose defines no value of its own, so it cannot become an external output.
        if (graphOutputs_.count(name)) unsupported("Transpose into a graph output");
        // An input [1, 224, 224, 3] becomes the logical [1, 3, 224, 224], held channels-last in
        // the same value.
        if (x.shape.size() == 4 && !x.channelsLast && perm == Shape{0, 3, 1, 2}) {
            tensors_[name] = Tensor{x.value, {x.shape[0], x.shape[3], x.shape[1], x.shape[2]}, true};
        } else if (x.channelsLast && perm == Shape{0, 2, 3, 1}) {
            // The reverse relabelling goes back to a plain, non-channels-last view of the same
            // value.
            tensors_[name] = Tensor{x.value, {x.shape[0], x.shape[2], x.shape[3], x.shape[1]}, false};
        } else {
            unsupported("Transpose other than NHWC <-> NCHW");
        }
    }

    const OnnxGraph& graph_;
    XnnpackEngine::Plan& plan_;
    // Maps each ONNX tensor name to its plan value, logical shape and layout.
    std::map<std::string, Tensor> tensors_;
    std::map<std::string, std::size_t> graphOutputs_;
    std::map<std::string, int> useCount_;
    std::map<std::string, std::size_t> consumer_;
    // The indexes of clamp nodes already merged into their producer.
    std::set<std::size_t> folded_;
};

int resolvedThreads(int threadCount) {
    if (threadCount > 0) return threadCount;
    // threadCount 0 or less means one thread per hardware thread, and at least 1 when the count is
    // unknown and reported as 0.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace

bool XnnpackEngine::isSupported() { return initializeOnce() == xnn_status_success; }

std::unique_ptr<XnnpackEngine> XnnpackEngine::build(OnnxGraph&& graph, const std::vector<TensorInfo>& inputs,
                                                    const std::vector<TensorInfo>& outputs, int threadCount,
                                                    std::string& whyNot) {
    if (!isSupported()) {
        whyNot = "XNNPACK does not run on this processor";
        return nullptr;
    }
    auto plan = std::make_unique<Plan>();
    try {
        GraphBuilder(graph, *plan).build(inputs, outputs);
        for (const auto& input : plan->inputs) {
            // Each input buffer is padded by XNN_EXTRA_BYTES, because XNNPACK may read past the
            // end.
            plan->inputBuffers.emplace_back(input.elements + XNN_EXTRA_BYTES / sizeof(float), 0.0f);
        }
        for (const auto& output : plan->outputs) {
            const std::vector<int> dims(output.dims.begin(), output.dims.end());
            // Each output is an N-D float Mat with the output's physical dimensions, which run()
            // hands back.
            plan->outputBuffers.emplace_back(static_cast<int>(dims.size()), dims.data(), CV_32F, cv::Scalar(0));
        }
    } catch (const Unsupported& error) {
        whyNot = error.reason;
        return nullptr;
    } catch (const std::exception& error) {  // out of memory while repacking or allocating
        whyNot = std::string("the graph does not fit in memory: ") + error.what();
        return nullptr;
    }
    { const OnnxGraph released = std::move(graph); }  // the plan holds the repacked weights now
    std::unique_ptr<XnnpackEngine> engine(new XnnpackEngine(std::move(plan)));
    // The one runtime has to exist before the packed weights are released.
    if (!engine->createRuntime(resolvedThreads(threadCount), whyNot)) return nullptr;
    // From here on createRuntime refuses, and the thread count is fixed.
    engine->releasePackedWeights();
    return engine;
}

void XnnpackEngine::releasePackedWeights() {
    std::set<const float*> packed;
    // Packed constants are recognised by their data pointer.
    for (const std::size_t value : plan_->packedWeights) packed.insert(plan_->values[value].data);
    for (auto& constant : plan_->constants) {
        if (constant && packed.count(constant->data())) constant.reset();
    }
    plan_->weightsReleased = true;
}

bool XnnpackEngine::runsOn(int threadCount) const {
    // True only when the current runtime was built for the same resolved thread count.
    return runtime_ && runtime_->threads == resolvedThreads(threadCount);
}

XnnpackEngine::XnnpackEngine(std::unique_ptr<Plan> plan) : plan_(std::move(plan)) {}

XnnpackEngine::~XnnpackEngine() = default;

bool XnnpackEngine::createRuntime(int threadCount, std::string& whyNot) {
    if (plan_->weightsReleased) {
        whyNot = "the weights live in the runtime alone: load the model again for another thread count";
        return false;
    }
    // The old runtime is destroyed first. On any failure below runtime_ stays empty, so the next
    // run() tries again.
    runtime_.reset();
    auto runtime = std::make_unique<Runtime>();
    runtime->threads = threadCount;
    // One thread runs on the caller's thread, with no pool at all.
    if (threadCount > 1) {
        // With one thread no pool is made, and the work runs on the calling thread.
        runtime->pool = pthreadpool_create(static_cast<std::size_t>(threadCount));
        if (!runtime->pool) {
            whyNot = "no thread pool of " + std::to_string(threadCount) + " threads";
            return false;
        }
    }
    xnn_subgraph_t subgraph = nullptr;
    // One external id for each input and each output, matching the ids the builder assigned.
    const auto externals = static_cast<std::uint32_t>(plan_->inputs.size() + plan_->outputs.size());
    if (xnn_create_subgraph(externals, 0, &subgraph) != xnn_status_success) {
        whyNot = "XNNPACK could not create a subgraph";
        return false;
    }
    // The runtime is independent of the subgraph once created.
    std::unique_ptr<xnn_subgraph, decltype(&xnn_delete_subgraph)> owner(subgraph, &xnn_delete_subgraph);
    std::vector<std::uint32_t> ids;
    ids.reserve(plan_->values.size());
    // ids[k] becomes the XNNPACK id of plan value k, which the node closures index.
    for (const ValueSpec& value : plan_->values) {
        std::uint32_t id = XNN_INVALID_VALUE_ID;
        if (xnn_define_tensor_value(subgraph, xnn_datatype_fp32, value.dims.size(), value.dims.data(), value.data,
                                    value.externalId, value.flags, &id) != xnn_status_success) {
            whyNot = "XNNPACK refused a tensor";
            return false;
        }
        ids.push_back(id);
    }
    for (std::size_t i = 0; i < plan_->nodes.size(); ++i) {
        if (plan_->nodes[i](subgraph, ids) != xnn_status_success) {
            whyNot = "XNNPACK refused " + plan_->nodeNames[i];
            return false;
        }
    }
    // Workers go back to the scheduler after each run instead of spinning:
    // frames come a fraction of a second apart, and idle spinning is CPU time.
    if (xnn_create_runtime_v2(subgraph, runtime->pool, XNN_FLAG_YIELD_WORKERS, &runtime->runtime) !=
        xnn_status_success) {
        whyNot = "XNNPACK could not create a runtime";
        return false;
    }
    // runtime_ is set only after every step has succeeded.
    runtime_ = std::move(runtime);
    return true;
}

bool XnnpackEngine::outputIsChannelsLast(const std::string& name) const {
    for (const auto& output : plan_->outputs) {
        if (output.name == name) return output.channelsLast;
    }
    // An unknown name reads as not channels-last.
    return false;
}

void XnnpackEngine::setInput(const std::string& name, const cv::Mat& tensor) {
    for (std::size_t i = 0; i < plan_->inputs.size(); ++i) {
        if (plan_->inputs[i].name != name) continue;
        // Only the depth, the channel count and the total number of floats are checked, not the
        // shape: a 3×224×224 Mat passes for [1, 3, 224, 224].
        if (tensor.depth() != CV_32F || tensor.channels() != 1 || tensor.total() != plan_->inputs[i].elements) {
            throw InferenceModelError(InferenceModelError::Code::unknownInput,
                                      name + ": expected " + std::to_string(plan_->inputs[i].elements) + " floats");
        }
        // A non-continuous Mat is cloned so that copy_n reads contiguous floats.
        const cv::Mat continuous = tensor.isContinuous() ? tensor : tensor.clone();
        std::copy_n(continuous.ptr<float>(), plan_->inputs[i].elements, plan_->inputBuffers[i].data());
        return;
    }
    throw InferenceModelError(InferenceModelError::Code::unknownInput, name);
}

void XnnpackEngine::run(const std::vector<std::string>& outputNames, std::vector<cv::Mat>& outputs, int threadCount) {
    const int threads = resolvedThreads(threadCount);
    std::string whyNot;
    // With its weights handed over, the runtime keeps its thread count until
    // its owner builds a new engine.
    const bool rebuild = !runtime_ || (runtime_->threads != threads && !plan_->weightsReleased);
    if (rebuild && !createRuntime(threads, whyNot)) {
        throw InferenceModelError(InferenceModelError::Code::inferenceFailed, whyNot);
    }
    std::vector<xnn_external_value> externals;
    for (std::size_t i = 0; i < plan_->inputs.size(); ++i) {
        // External ids match those given in defineInput and defineOutput: inputs from 0, outputs
        // after them.
        externals.push_back({static_cast<std::uint32_t>(i), plan_->inputBuffers[i].data()});
    }
    for (std::size_t i = 0; i < plan_->outputs.size(); ++i) {
        externals.push_back({static_cast<std::uint32_t>(plan_->inputs.size() + i), plan_->outputBuffers[i].data});
    }
    // The buffers are bound on every run, then the runtime is invoked.
    if (xnn_setup_runtime(runtime_->runtime, externals.size(), externals.data()) != xnn_status_success ||
        xnn_invoke_runtime(runtime_->runtime) != xnn_status_success) {
        throw InferenceModelError(InferenceModelError::Code::inferenceFailed, "XNNPACK run failed");
    }
    outputs.resize(outputNames.size());
    for (std::size_t n = 0; n < outputNames.size(); ++n) {
        std::size_t i = 0;
        while (i < plan_->outputs.size() && plan_->outputs[i].name != outputNames[n]) ++i;
        // An unknown output name throws only after the run has finished.
        if (i == plan_->outputs.size()) throw InferenceModelError(InferenceModelError::Code::unknownOutput, outputNames[n]);
        // cv::Mat assignment shares the engine's buffer, so the next run overwrites what the
        // caller holds unless it clones it.
        outputs[n] = plan_->outputBuffers[i];
    }
}

#else  // built without XNNPACK: every graph stays on OpenCV

struct XnnpackEngine::Plan {};
struct XnnpackEngine::Runtime {};

// Without XNNPACK, every entry point refuses: build returns null with a reason, and setInput and
// run throw.
bool XnnpackEngine::isSupported() { return false; }

std::unique_ptr<XnnpackEngine> XnnpackEngine::build(OnnxGraph&&, const std::vector<TensorInfo>&,
                                                    const std::vector<TensorInfo>&, int, std::string& whyNot) {
    whyNot = "this build has no XNNPACK (install libxnnpack-dev and libpthreadpool-dev)";
    return nullptr;
}

XnnpackEngine::XnnpackEngine(std::unique_ptr<Plan> plan) : plan_(std::move(plan)) {}
XnnpackEngine::~XnnpackEngine() = default;
bool XnnpackEngine::createRuntime(int, std::string&) { return false; }
void XnnpackEngine::releasePackedWeights() {}
bool XnnpackEngine::runsOn(int) const { return false; }
bool XnnpackEngine::outputIsChannelsLast(const std::string&) const { return false; }
void XnnpackEngine::setInput(const std::string& name, const cv::Mat&) {
    throw InferenceModelError(InferenceModelError::Code::unknownInput, name);
}
void XnnpackEngine::run(const std::vector<std::string>&, std::vector<cv::Mat>&, int) {
    throw InferenceModelError(InferenceModelError::Code::inferenceFailed, "no XNNPACK in this build");
}

#endif

}  // namespace alignetta
