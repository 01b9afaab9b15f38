#!/usr/bin/python3
"""Converts a MoveNet single-pose model from TensorFlow.js graph format
(model.json + weights .bin) into an ONNX file that OpenCV 4.6 DNN loads.

    convert_movenet.py MODEL.json WEIGHTS.bin OUTPUT.onnx

The ONNX graph keeps the network up to its four heads; the post-processing
(centre pick, keypoint pick, offsets) runs in the app, because OpenCV cannot
run the original's GatherNd/ArgMax/integer ops. Interface of the result:

  input  "input"      float [1, N, N, 3], RGB 0..255 (NHWC, as fed by the app)
  output "heatmaps"   float [1, 17, H, H]  keypoint heatmaps (sigmoid), H = N / 4
  output "centers"    float [1, 1, H, H]   person centre map (sigmoid)
  output "regression" float [1, 34, H, H]  (dy, dx) per keypoint from a centre, in cells
  output "offsets"    float [1, 34, H, H]  (dy, dx) per keypoint within a cell

Needs Debian's python3-onnx and python3-numpy; run it with /usr/bin/python3.
"""
import base64
import json
import math
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

PREFIX = "StatefulPartitionedCall/"
# The heads where the graph is cut, and the names the app reads them by.
HEADS = [
    ("Sigmoid", "heatmaps"),
    ("Sigmoid_1", "centers"),
    ("kpt_regress_0/conv2d_6/BiasAdd", "regression"),
    ("kpt_offset_0/conv2d_7/BiasAdd", "offsets"),
]
# Ops that leave a float batch-of-one tensor as it is (the original's int32
# input handling: unstack/expand/squeeze of the single image).
PASS_THROUGH = {"Cast", "Unpack", "ExpandDims", "Squeeze", "Identity"}


class ConversionError(Exception):
    pass


def load_weights(model_json, bin_path):
    with open(bin_path, "rb") as f:
        data = f.read()
    weights = {}
    offset = 0
    for group in model_json["weightsManifest"]:
        for entry in group["weights"]:
            shape = [int(s) for s in entry["shape"]]
            count = int(np.prod(shape)) if shape else 1
            quantization = entry.get("quantization")
            if quantization:
                if quantization.get("dtype") != "float16":
                    raise ConversionError("unsupported weight quantization: %r" % quantization)
                dtype, size = np.float16, 2
            elif entry["dtype"] == "float32":
                dtype, size = np.float32, 4
            elif entry["dtype"] == "int32":
                dtype, size = np.int32, 4
            else:
                raise ConversionError("unsupported weight type: %s" % entry["dtype"])
            if offset + count * size > len(data):
                raise ConversionError("weights file is shorter than its manifest")
            array = np.frombuffer(data, dtype, count, offset).reshape(shape)
            offset += count * size
            if dtype == np.float16:
                array = array.astype(np.float32)
            weights[entry["name"]] = array
    if offset != len(data):
        raise ConversionError("weights file is longer than its manifest")
    return weights


def attr_list(node, key, kind):
    return node.get("attr", {}).get(key, {}).get("list", {}).get(kind, [])


def attr_string(node, key):
    value = node.get("attr", {}).get(key, {}).get("s")
    return base64.b64decode(value).decode() if value else None


def attr_bool(node, key):
    return bool(node.get("attr", {}).get(key, {}).get("b", False))


def data_input(name):
    """The producing node of an input reference; None for a control input ("^name")."""
    if name.startswith("^"):
        return None
    if name.endswith(":0"):
        return name[:-2]
    return name


class Converter:
    def __init__(self, model_json, weights):
        self.nodes = {n["name"]: n for n in model_json["modelTopology"]["node"]}
        self.weights = weights
        self.onnx_nodes = []
        self.initializers = []
        self.tensor_of = {}  # TF node name -> ONNX tensor name
        self.shape_of = {}   # ONNX tensor name -> NCHW shape
        self.counter = 0

    # -- helpers ---------------------------------------------------------
    def fresh(self, base):
        self.counter += 1
        return "%s__%d" % (base.replace(PREFIX, ""), self.counter)

    def constant(self, base, array):
        name = self.fresh(base)
        self.initializers.append(numpy_helper.from_array(np.ascontiguousarray(array), name))
        return name

    def const_value(self, ref):
        node = self.nodes.get(ref)
        if node is None or node["op"] != "Const" or ref not in self.weights:
            raise ConversionError("expected a constant input: %s" % ref)
        return self.weights[ref]

    def emit(self, op, inputs, base, shape, **attrs):
        out = self.fresh(base)
        self.onnx_nodes.append(helper.make_node(op, inputs, [out], name=out, **attrs))
        self.shape_of[out] = shape
        return out

    # -- conversion ------------------------------------------------------
    def convert(self, name):
        if name in self.tensor_of:
            return self.tensor_of[name]
        node = self.nodes.get(name)
        if node is None:
            raise ConversionError("unknown node: %s" % name)
        op = node["op"]
        inputs = [data_input(i) for i in node.get("input", [])]
        inputs = [i for i in inputs if i is not None]
        if op == "Placeholder":
            result = self.convert_input(node)
        elif op in PASS_THROUGH:
            result = self.convert(inputs[0])
        elif op in ("Sub", "Mul", "AddV2", "Add", "RealDiv"):
            result = self.convert_binary(node, op, inputs)
        elif op in ("_FusedConv2D", "FusedDepthwiseConv2dNative", "DepthwiseConv2dNative", "Conv2D"):
            result = self.convert_conv(node, op, inputs)
        elif op == "ResizeBilinear":
            result = self.convert_resize(node, inputs)
        elif op == "Sigmoid":
            x = self.convert(inputs[0])
            result = self.emit("Sigmoid", [x], name, self.shape_of[x])
        else:
            raise ConversionError("unsupported op %s at %s" % (op, name))
        self.tensor_of[name] = result
        return result

    def convert_input(self, node):
        dims = [int(d["size"]) for d in node["attr"]["shape"]["shape"]["dim"]]
        if len(dims) != 4 or dims[0] != 1 or dims[3] != 3 or dims[1] != dims[2]:
            raise ConversionError("unexpected input shape %r" % dims)
        self.input_side = dims[1]
        # The app feeds NHWC floats; the network runs NCHW.
        self.shape_of["input"] = dims
        return self.emit("Transpose", ["input"], "input_nchw", [1, 3, dims[1], dims[2]], perm=[0, 3, 1, 2])

    def convert_binary(self, node, op, inputs):
        onnx_op = {"Sub": "Sub", "Mul": "Mul", "AddV2": "Add", "Add": "Add", "RealDiv": "Div"}[op]
        operands = []
        shape = None
        for ref in inputs:
            ref_node = self.nodes.get(ref)
            if ref_node is not None and ref_node["op"] == "Const":
                value = np.asarray(self.const_value(ref), dtype=np.float32)
                # Per-channel NHWC constants become [1, C, 1, 1].
                if value.ndim == 4:
                    value = value.transpose(0, 3, 1, 2)
                elif value.ndim == 1 and value.size > 1:
                    value = value.reshape(1, -1, 1, 1)
                operands.append(self.constant(ref, value))
            else:
                tensor = self.convert(ref)
                operands.append(tensor)
                shape = self.shape_of[tensor]
        if shape is None:
            raise ConversionError("constant-only arithmetic at %s" % node["name"])
        return self.emit(onnx_op, operands, node["name"], shape)

    def convert_conv(self, node, op, inputs):
        x = self.convert(inputs[0])
        n, c, h, w = self.shape_of[x]
        kernel = self.const_value(inputs[1])  # HWIO, or HW C mult for depthwise
        kh, kw = kernel.shape[0], kernel.shape[1]
        strides = [int(s) for s in attr_list(node, "strides", "i")] or [1, 1, 1, 1]
        dilations = [int(s) for s in attr_list(node, "dilations", "i")] or [1, 1, 1, 1]
        if attr_string(node, "data_format") not in (None, "NHWC") or dilations != [1, 1, 1, 1]:
            raise ConversionError("unsupported convolution layout at %s" % node["name"])
        sh, sw = strides[1], strides[2]
        padding = attr_string(node, "padding")
        if padding == "SAME":
            out_h, out_w = -(-h // sh), -(-w // sw)
            pad_h = max((out_h - 1) * sh + kh - h, 0)
            pad_w = max((out_w - 1) * sw + kw - w, 0)
            # TensorFlow puts the odd pixel after: with stride 2 that is 0 before, 1 after.
            pads = [pad_h // 2, pad_w // 2, pad_h - pad_h // 2, pad_w - pad_w // 2]
        elif padding == "VALID":
            out_h, out_w = (h - kh) // sh + 1, (w - kw) // sw + 1
            pads = [0, 0, 0, 0]
        else:
            raise ConversionError("unsupported padding %r at %s" % (padding, node["name"]))

        depthwise = "Depthwise" in op
        if depthwise:
            if kernel.shape[2] != c:
                raise ConversionError("depthwise channels mismatch at %s" % node["name"])
            multiplier = kernel.shape[3]
            weights = kernel.transpose(2, 3, 0, 1).reshape(c * multiplier, 1, kh, kw)
            group, out_c = c, c * multiplier
        else:
            if kernel.shape[2] != c:
                raise ConversionError("convolution channels mismatch at %s" % node["name"])
            weights = kernel.transpose(3, 2, 0, 1)
            group, out_c = 1, kernel.shape[3]

        conv_inputs = [x, self.constant(inputs[1], weights.astype(np.float32))]
        fused = [base64.b64decode(s).decode() for s in attr_list(node, "fused_ops", "s")]
        if op in ("_FusedConv2D", "FusedDepthwiseConv2dNative"):
            if not fused or fused[0] != "BiasAdd" or len(inputs) < 3:
                raise ConversionError("unsupported fused ops %r at %s" % (fused, node["name"]))
            conv_inputs.append(self.constant(inputs[2], self.const_value(inputs[2]).astype(np.float32)))
            activations = fused[1:]
        else:
            activations = []
        out = self.emit("Conv", conv_inputs, node["name"], [n, out_c, out_h, out_w],
                        kernel_shape=[kh, kw], strides=[sh, sw], pads=pads, group=group)
        for activation in activations:
            if activation == "Relu":
                out = self.emit("Relu", [out], node["name"] + "/relu", self.shape_of[out])
            elif activation == "Relu6":
                # OpenCV 4.6 reads Relu6 only from Clip's min/max attributes
                # (the pre-opset-11 form), which it accepts in any opset.
                out = self.emit("Clip", [out], node["name"] + "/relu6", self.shape_of[out], min=0.0, max=6.0)
            else:
                raise ConversionError("unsupported activation %s at %s" % (activation, node["name"]))
        return out

    def convert_resize(self, node, inputs):
        if attr_bool(node, "align_corners") or not attr_bool(node, "half_pixel_centers"):
            raise ConversionError("only half-pixel bilinear resizing is supported (%s)" % node["name"])
        x = self.convert(inputs[0])
        size = [int(v) for v in np.asarray(self.const_value(inputs[1])).ravel()]
        n, c = self.shape_of[x][:2]
        roi = self.constant("roi", np.zeros([0], np.float32))
        scales = self.constant("scales", np.zeros([0], np.float32))
        sizes = self.constant("sizes", np.array([n, c, size[0], size[1]], np.int64))
        return self.emit("Resize", [x, roi, scales, sizes], node["name"], [n, c, size[0], size[1]],
                         mode="linear", coordinate_transformation_mode="half_pixel")

    def name_outputs(self, heads):
        """Converts each head (TF node name, public name) and gives its tensor
        the public name; returns the graph's output declarations."""
        outputs = []
        for tf_name, out_name in heads:
            tensor = self.convert(tf_name)
            # Give the head its public name with a final Identity-free rename.
            last = self.onnx_nodes[[n.output[0] for n in self.onnx_nodes].index(tensor)]
            last.output[0] = out_name
            for other in self.onnx_nodes:
                for i, name in enumerate(other.input):
                    if name == tensor:
                        other.input[i] = out_name
            self.tensor_of[tf_name] = out_name
            self.shape_of[out_name] = self.shape_of[tensor]
            outputs.append(helper.make_tensor_value_info(out_name, TensorProto.FLOAT, self.shape_of[out_name]))
        return outputs

    def build(self):
        outputs = self.name_outputs([(PREFIX + tf_name, out_name) for tf_name, out_name in HEADS])
        side = self.input_side
        graph = helper.make_graph(
            self.onnx_nodes,
            "movenet_singlepose",
            [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, side, side, 3])],
            outputs,
            initializer=self.initializers,
        )
        model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)],
                                  producer_name="alignetta-convert-movenet")
        model.ir_version = 6
        heatmap_side = self.shape_of["heatmaps"][2]
        if self.shape_of["heatmaps"][1] != 17 or side != heatmap_side * 4:
            raise ConversionError("unexpected head shapes %r" % self.shape_of["heatmaps"])
        return model


def run(argv, converter_class, tool, usage):
    """The command line of a converter: MODEL.json WEIGHTS.bin OUTPUT.onnx."""
    if len(argv) != 4:
        sys.stderr.write(usage)
        return 2
    json_path, bin_path, out_path = argv[1:]
    try:
        with open(json_path, "r", encoding="utf-8") as f:
            model_json = json.load(f)
        converter = converter_class(model_json, load_weights(model_json, bin_path))
        model = converter.build()
    except (ConversionError, KeyError, ValueError, OSError) as error:
        sys.stderr.write("%s: %s: %s\n" % (tool, json_path, error))
        return 1
    # Written to a temporary name first so an interrupted run leaves no
    # half-written model behind.
    temp_path = out_path + ".partial"
    onnx.save(model, temp_path)
    os.replace(temp_path, out_path)
    print("%s: wrote %s (input %d, %d nodes)" % (tool, out_path, converter.input_side, len(model.graph.node)))
    return 0


def main(argv):
    return run(argv, Converter, "convert_movenet", __doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
