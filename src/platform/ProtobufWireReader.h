#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace alignetta {

// A bounds-checked reader of the protobuf wire format, enough to read ONNX
// model files without a protobuf library. Malformed data sets ok() to false;
// every read after that fails.
class ProtobufWireReader {
public:
    ProtobufWireReader(const char* data, std::size_t size) : p_(data), end_(data + size) {}
    explicit ProtobufWireReader(std::string_view data) : ProtobufWireReader(data.data(), data.size()) {}

    bool ok() const { return ok_; }
    bool atEnd() const { return !ok_ || p_ >= end_; }

    // Reads the next field key; false at the end or on malformed data.
    bool next(std::uint32_t& field, std::uint32_t& wireType) {
        if (atEnd()) return false;
        std::uint64_t key = 0;
        if (!varint(key)) return false;
        field = static_cast<std::uint32_t>(key >> 3);
        wireType = static_cast<std::uint32_t>(key & 7);
        return field != 0 || fail();
    }

    bool varint(std::uint64_t& value) {
        value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p_ >= end_) return fail();
            const auto byte = static_cast<std::uint8_t>(*p_++);
            value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return true;
        }
        return fail();
    }

    // A length-delimited field (strings, bytes, sub-messages, packed arrays).
    bool bytes(std::string_view& out) {
        std::uint64_t length = 0;
        if (!varint(length)) return false;
        if (length > static_cast<std::uint64_t>(end_ - p_)) return fail();
        out = std::string_view(p_, static_cast<std::size_t>(length));
        p_ += length;
        return true;
    }

    // A little-endian 32-bit field (fixed32, float).
    bool fixed32(std::uint32_t& value) {
        if (end_ - p_ < 4) return fail();
        std::memcpy(&value, p_, 4);
        p_ += 4;
        return true;
    }

    bool skip(std::uint32_t wireType) {
        std::uint64_t ignored = 0;
        std::string_view view;
        switch (wireType) {
        case 0: return varint(ignored);
        case 1: return advance(8);
        case 2: return bytes(view);
        case 5: return advance(4);
        default: return fail();
        }
    }

private:
    bool advance(std::size_t count) {
        if (count > static_cast<std::size_t>(end_ - p_)) return fail();
        p_ += count;
        return true;
    }
    bool fail() {
        ok_ = false;
        return false;
    }

    const char* p_;
    const char* end_;
    bool ok_ = true;
};

}  // namespace alignetta
