#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace alignetta {

// The computation of an ONNX model file: its nodes in file order, its
// constant tensors (float and integer initialisers) and the default-domain
// opset. Read straight from the protobuf wire format, so building an engine
// from the file needs no protobuf library. Graph inputs and outputs are
// described by InferenceModel itself.
struct OnnxAttribute {
    std::string name;
    std::optional<float> f;
    std::optional<std::int64_t> i;
    std::optional<std::string> s;
    std::vector<float> floats;
    std::vector<std::int64_t> ints;
};

struct OnnxNode {
    std::string opType;
    std::string domain;
    std::string name;
    std::vector<std::string> inputs;  // an empty name is an omitted optional input
    std::vector<std::string> outputs;
    std::vector<OnnxAttribute> attributes;

    const OnnxAttribute* attribute(std::string_view attributeName) const;
    std::int64_t intAttribute(std::string_view attributeName, std::int64_t fallback) const;
    std::vector<std::int64_t> intsAttribute(std::string_view attributeName, std::vector<std::int64_t> fallback) const;
    std::string stringAttribute(std::string_view attributeName, std::string fallback) const;
};

// A constant tensor. Float tensors fill floats, integer tensors (int32,
// int64) fill ints; tensors of other types keep only their dims and type.
struct OnnxTensor {
    std::vector<std::int64_t> dims;
    int dataType = 0;  // ONNX TensorProto.DataType: 1 float, 6 int32, 7 int64
    std::vector<float> floats;
    std::vector<std::int64_t> ints;

    std::int64_t elementCount() const;
    bool isFloat() const { return dataType == 1; }
    bool isInteger() const { return dataType == 6 || dataType == 7; }
};

struct OnnxGraph {
    std::vector<OnnxNode> nodes;
    std::map<std::string, OnnxTensor> initializers;
    std::int64_t opsetVersion = 0;  // of the default domain; 0 when not declared

    const OnnxTensor* initializer(const std::string& name) const;

    // Parses a serialised ModelProto; nullopt when the bytes are malformed,
    // have no graph, or a constant's data does not match its dims.
    static std::optional<OnnxGraph> parse(std::string_view modelBytes);
};

}  // namespace alignetta
