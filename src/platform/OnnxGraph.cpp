/*
 * Reads the parts of an ONNX model used elsewhere straight from its protobuf bytes. parse walks
 * the model message and hands the graph field to parseGraph and the opset entries to parseOpset.
 * parseGraph in turn decodes nodes with their attributes, and initialiser tensors. Each nested
 * message gets its own ProtobufWireReader over a view of the parent's bytes, and unknown fields
 * are skipped by wire type. Any malformed field makes the whole parse return nullopt, and tensor
 * data of other element types is dropped.
 */
#include "platform/OnnxGraph.h"

#include "platform/ProtobufWireReader.h"

#include <algorithm>
#include <cstring>

namespace alignetta {

namespace {

// ONNX element types whose data we keep.
constexpr int kFloat = 1;
constexpr int kInt32 = 6;
constexpr int kInt64 = 7;

// Repeated integer fields come unpacked (one varint per key) or packed (one
// length-delimited run of varints); both are valid protobuf.
bool readInts(ProtobufWireReader& reader, std::uint32_t wire, std::vector<std::int64_t>& out) {
    // Wire type 0 is one varint and 2 a length-prefixed run; any other wire type fails. The cast
    // restores negative values, e.g. a varint with all 64 bits set gives -1.
    std::uint64_t value = 0;
    if (wire == 0) {
        if (!reader.varint(value)) return false;
        out.push_back(static_cast<std::int64_t>(value));
        return true;
    }
    std::string_view packed;
    if (wire != 2 || !reader.bytes(packed)) return false;
    ProtobufWireReader run(packed);
    while (!run.atEnd()) {
        if (!run.varint(value)) return false;
        out.push_back(static_cast<std::int64_t>(value));
    }
    return run.ok();
}

bool readFloats(ProtobufWireReader& reader, std::uint32_t wire, std::vector<float>& out) {
    std::uint32_t bits = 0;
    float value = 0;
    // Wire type 5 is one 4-byte value; its bits are reinterpreted as a float rather than
    // converted.
    if (wire == 5) {
        if (!reader.fixed32(bits)) return false;
        std::memcpy(&value, &bits, 4);
        out.push_back(value);
        return true;
    }
    std::string_view packed;
    // A packed run must be a whole number of floats, e.g. 12 bytes give 3 values, appended after
    // any already read.
    if (wire != 2 || !reader.bytes(packed) || packed.size() % 4 != 0) return false;
    const std::size_t first = out.size();
    out.resize(first + packed.size() / 4);
    std::memcpy(out.data() + first, packed.data(), packed.size());
    return true;
}

bool readString(ProtobufWireReader& reader, std::uint32_t wire, std::string& out) {
    std::string_view text;
    if (wire != 2 || !reader.bytes(text)) return false;
    out = std::string(text);
    return true;
}

// Field 2 is accepted only as a fixed32 and field 3 only as a varint; other wire types for them
// fall through to skip.
bool parseAttribute(std::string_view data, OnnxAttribute& attribute) {
    ProtobufWireReader reader(data);
    std::uint32_t field = 0, wire = 0;
    while (reader.next(field, wire)) {
        bool ok = true;
        if (field == 1) {
            ok = readString(reader, wire, attribute.name);
        } else if (field == 2 && wire == 5) {
            std::vector<float> one;
            ok = readFloats(reader, wire, one);
            if (ok) attribute.f = one.front();
        } else if (field == 3 && wire == 0) {
            std::vector<std::int64_t> one;
            ok = readInts(reader, wire, one);
            if (ok) attribute.i = one.front();
        } else if (field == 4) {
            std::string text;
            ok = readString(reader, wire, text);
            if (ok) attribute.s = std::move(text);
        } else if (field == 7) {
            ok = readFloats(reader, wire, attribute.floats);
        } else if (field == 8) {
            ok = readInts(reader, wire, attribute.ints);
        } else {
            ok = reader.skip(wire);
        }
        if (!ok) return false;
    }
    return reader.ok();
}

bool parseNode(std::string_view data, OnnxNode& node) {
    ProtobufWireReader reader(data);
    std::uint32_t field = 0, wire = 0;
    while (reader.next(field, wire)) {
        bool ok = true;
        std::string text;
        // Inputs and outputs repeat, one string per entry, and keep file order.
        if (field == 1 || field == 2) {
            ok = readString(reader, wire, text);
            (field == 1 ? node.inputs : node.outputs).push_back(std::move(text));
        } else if (field == 3) {
            ok = readString(reader, wire, node.name);
        } else if (field == 4) {
            ok = readString(reader, wire, node.opType);
        } else if (field == 7) {
            ok = readString(reader, wire, node.domain);
        } else if (field == 5 && wire == 2) {
            std::string_view sub;
            OnnxAttribute attribute;
            ok = reader.bytes(sub) && parseAttribute(sub, attribute);
            node.attributes.push_back(std::move(attribute));
        } else {
            ok = reader.skip(wire);
        }
        if (!ok) return false;
    }
    return reader.ok();
}

// Copies little-endian raw_data into the tensor's float or integer values.
bool unpackRawData(std::string_view raw, OnnxTensor& tensor) {
    // Values are copied byte for byte. Element types other than float, int32 and int64 are
    // accepted but keep no data.
    if (tensor.dataType == kFloat) {
        if (raw.size() % 4 != 0) return false;
        tensor.floats.resize(raw.size() / 4);
        std::memcpy(tensor.floats.data(), raw.data(), raw.size());
    } else if (tensor.dataType == kInt64) {
        if (raw.size() % 8 != 0) return false;
        tensor.ints.resize(raw.size() / 8);
        std::memcpy(tensor.ints.data(), raw.data(), raw.size());
    } else if (tensor.dataType == kInt32) {
        if (raw.size() % 4 != 0) return false;
        // Int32 values are widened one by one into the int64 vector.
        for (std::size_t offset = 0; offset < raw.size(); offset += 4) {
            std::int32_t value = 0;
            std::memcpy(&value, raw.data() + offset, 4);
            tensor.ints.push_back(value);
        }
    }
    return true;
}

// Fields may come in any order, so the int32 conversion and the cleanup by element type wait until
// the whole tensor has been read.
bool parseTensor(std::string_view data, std::string& name, OnnxTensor& tensor) {
    ProtobufWireReader reader(data);
    std::uint32_t field = 0, wire = 0;
    std::string_view raw;
    bool hasRaw = false;
    std::vector<std::int64_t> int32Data;
    while (reader.next(field, wire)) {
        bool ok = true;
        if (field == 1) {
            ok = readInts(reader, wire, tensor.dims);
        } else if (field == 2 && wire == 0) {
            std::vector<std::int64_t> one;
            ok = readInts(reader, wire, one);
            if (ok) tensor.dataType = static_cast<int>(one.front());
        } else if (field == 4) {
            ok = readFloats(reader, wire, tensor.floats);
        } else if (field == 5) {
            ok = readInts(reader, wire, int32Data);
        } else if (field == 7) {
            ok = readInts(reader, wire, tensor.ints);
        } else if (field == 8) {
            ok = readString(reader, wire, name);
        } else if (field == 9 && wire == 2) {
            ok = reader.bytes(raw);
            hasRaw = true;
        } else {
            ok = reader.skip(wire);
        }
        if (!ok) return false;
    }
    if (!reader.ok()) return false;
    // int32_data travels as varints through the int64 reader; narrowing back to 32 bits recovers
    // each stored value.
    if (tensor.dataType == kInt32) {
        for (std::int64_t value : int32Data) tensor.ints.push_back(static_cast<std::int32_t>(value));
    }
    if (tensor.dataType != kFloat) tensor.floats.clear();
    if (tensor.dataType != kInt32 && tensor.dataType != kInt64) tensor.ints.clear();
    // A tensor with raw_data has it unpacked last, and a raw length that does not fit the element
    // size fails the tensor.
    return !hasRaw || unpackRawData(raw, tensor);
}

bool parseGraph(std::string_view data, OnnxGraph& graph) {
    ProtobufWireReader reader(data);
    std::uint32_t field = 0, wire = 0;
    while (reader.next(field, wire)) {
        std::string_view sub;
        bool ok = true;
        if (field == 1 && wire == 2) {
            OnnxNode node;
            ok = reader.bytes(sub) && parseNode(sub, node);
            graph.nodes.push_back(std::move(node));
        } else if (field == 5 && wire == 2) {
            std::string name;
            OnnxTensor tensor;
            ok = reader.bytes(sub) && parseTensor(sub, name, tensor);
            // A later initialiser with the same name replaces the earlier one.
            graph.initializers[name] = std::move(tensor);
        } else {
            ok = reader.skip(wire);
        }
        if (!ok) return false;
    }
    return reader.ok();
}

bool parseOpset(std::string_view data, OnnxGraph& graph) {
    ProtobufWireReader reader(data);
    std::uint32_t field = 0, wire = 0;
    std::string domain;
    std::vector<std::int64_t> version;
    while (reader.next(field, wire)) {
        bool ok = true;
        if (field == 1) ok = readString(reader, wire, domain);
        else if (field == 2 && wire == 0) ok = readInts(reader, wire, version);
        else ok = reader.skip(wire);
        if (!ok) return false;
    }
    if (!reader.ok()) return false;
    // Only the default domain sets opsetVersion, from the last version value read; a later
    // default-domain entry replaces an earlier one.
    if ((domain.empty() || domain == "ai.onnx") && !version.empty()) graph.opsetVersion = version.back();
    return true;
}

}  // namespace

// Returns the first attribute with that name, or null.
const OnnxAttribute* OnnxNode::attribute(std::string_view attributeName) const {
    const auto it = std::find_if(attributes.begin(), attributes.end(),
                                 [&](const OnnxAttribute& a) { return a.name == attributeName; });
    return it == attributes.end() ? nullptr : &*it;
}

std::int64_t OnnxNode::intAttribute(std::string_view attributeName, std::int64_t fallback) const {
    const OnnxAttribute* a = attribute(attributeName);
    // Falls back when the attribute is missing or carries no integer, e.g. an attribute that was
    // read only as a float.
    return a && a->i ? *a->i : fallback;
}

std::vector<std::int64_t> OnnxNode::intsAttribute(std::string_view attributeName,
                                                  std::vector<std::int64_t> fallback) const {
    const OnnxAttribute* a = attribute(attributeName);
    // An empty list counts as absent, so an attribute with zero ints returns the fallback.
    return a && !a->ints.empty() ? a->ints : fallback;
}

std::string OnnxNode::stringAttribute(std::string_view attributeName, std::string fallback) const {
    const OnnxAttribute* a = attribute(attributeName);
    return a && a->s ? *a->s : fallback;
}

std::int64_t OnnxTensor::elementCount() const {
    std::int64_t count = 1;
    // The product of the dimensions: {2, 3, 4} gives 24, and no dims gives 1, as for a scalar.
    for (std::int64_t d : dims) count *= d;
    return count;
}

const OnnxTensor* OnnxGraph::initializer(const std::string& name) const {
    const auto it = initializers.find(name);
    // The pointer stays valid while the initialiser map is unchanged.
    return it == initializers.end() ? nullptr : &it->second;
}

std::optional<OnnxGraph> OnnxGraph::parse(std::string_view modelBytes) {
    OnnxGraph graph;
    ProtobufWireReader reader(modelBytes);
    std::uint32_t field = 0, wire = 0;
    bool hasGraph = false;
    while (reader.next(field, wire)) {
        std::string_view sub;
        bool ok = true;
        // Field 7 holds the graph and field 8 the opset imports; only their length-delimited form
        // is read, and any other form is skipped.
        if (field == 7 && wire == 2) {
            ok = reader.bytes(sub) && parseGraph(sub, graph);
            hasGraph = true;
        } else if (field == 8 && wire == 2) {
            ok = reader.bytes(sub) && parseOpset(sub, graph);
        } else {
            ok = reader.skip(wire);
        }
        // One bad field anywhere discards the partly built graph.
        if (!ok) return std::nullopt;
    }
    // A model without a graph field, or whose reader stopped on bad bytes, yields nullopt.
    if (!reader.ok() || !hasGraph) return std::nullopt;
    return graph;
}

}  // namespace alignetta
