#!/usr/bin/python3
"""Converts the BlazeFace face detector (256-pixel variant) from TensorFlow.js
graph format (model.json + weights .bin) into an ONNX file that OpenCV 4.6 DNN
loads, with the MoveNet converter's machinery plus the few ops this graph adds
(standalone Relu, channel padding, 2 x 2 max pooling, the final reshapes).

    convert_blazeface.py MODEL.json WEIGHTS.bin OUTPUT.onnx

Interface of the result (anchor decoding runs in the app):

  input  "input"          float [1, 256, 256, 3], RGB 0..255 (NHWC); the graph
                          scales it to x / 127.5 - 1 itself
  output "scores_16"      float [1, 512, 1]   raw face scores, 16 x 16 grid, 2 anchors a cell
  output "regressors_16"  float [1, 512, 16]  box and six keypoints per anchor, in input pixels
  output "scores_8"       float [1, 384, 1]   the same on the 8 x 8 grid, 6 anchors a cell
  output "regressors_8"   float [1, 384, 16]

Anchors run row by row, then cell by cell, then anchor by anchor, as in the
original: the reshapes read the maps in NHWC order.

Needs Debian's python3-onnx and python3-numpy; run it with /usr/bin/python3.
"""
import os
import sys

import numpy as np
from onnx import TensorProto, helper

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from convert_movenet import ConversionError, Converter, attr_list, attr_string, data_input, run  # noqa: E402

PREFIX = "StatefulPartitionedCall/functional_1/"
HEADS = [
    ("tf_op_layer_classificators_1/classificators_1", "scores_16"),
    ("tf_op_layer_regressors_1/regressors_1", "regressors_16"),
    ("tf_op_layer_classificators_2/classificators_2", "scores_8"),
    ("tf_op_layer_regressors_2/regressors_2", "regressors_8"),
]
INPUT_SIDE = 256


class BlazeFaceConverter(Converter):
    def convert(self, name):
        if name in self.tensor_of:
            return self.tensor_of[name]
        node = self.nodes.get(name)
        op = node["op"] if node else None
        inputs = [i for i in (data_input(ref) for ref in (node or {}).get("input", [])) if i is not None]
        if op == "Relu":
            x = self.convert(inputs[0])
            result = self.emit("Relu", [x], name, self.shape_of[x])
        elif op == "Pad":
            result = self.convert_pad(node, inputs)
        elif op == "MaxPool":
            result = self.convert_max_pool(node, inputs)
        elif op == "Reshape":
            result = self.convert_reshape(node, inputs)
        else:
            return super().convert(name)
        self.tensor_of[name] = result
        return result

    def convert_input(self, node):
        nchw = super().convert_input(node)
        # The app feeds 0..255 like MoveNet; BlazeFace wants -1..1.
        shape = self.shape_of[nchw]
        scaled = self.emit("Mul", [nchw, self.constant("scale", np.array(1.0 / 127.5, np.float32))], "input_scaled",
                           shape)
        return self.emit("Sub", [scaled, self.constant("one", np.array(1.0, np.float32))], "input_centred", shape)

    def convert_pad(self, node, inputs):
        x = self.convert(inputs[0])
        paddings = np.asarray(self.const_value(inputs[1])).reshape(4, 2)
        if paddings[:3].any() or paddings[3, 0] != 0:
            raise ConversionError("only padding after the channels is supported (%s)" % node["name"])
        n, c, h, w = self.shape_of[x]
        extra = int(paddings[3, 1])
        pads = self.constant("pads", np.array([0, 0, 0, 0, 0, extra, 0, 0], np.int64))
        return self.emit("Pad", [x, pads], node["name"], [n, c + extra, h, w], mode="constant")

    def convert_max_pool(self, node, inputs):
        x = self.convert(inputs[0])
        n, c, h, w = self.shape_of[x]
        ksize = [int(s) for s in attr_list(node, "ksize", "i")]
        strides = [int(s) for s in attr_list(node, "strides", "i")]
        if ksize != [1, 2, 2, 1] or strides != [1, 2, 2, 1] or h % 2 or w % 2:
            raise ConversionError("only 2 x 2 pooling of even maps is supported (%s)" % node["name"])
        if attr_string(node, "data_format") not in (None, "NHWC"):
            raise ConversionError("unsupported pooling layout at %s" % node["name"])
        return self.emit("MaxPool", [x], node["name"], [n, c, h // 2, w // 2], kernel_shape=[2, 2], strides=[2, 2])

    def convert_reshape(self, node, inputs):
        x = self.convert(inputs[0])
        n, c, h, w = self.shape_of[x]
        target = [int(v) for v in np.asarray(self.const_value(inputs[1])).ravel()]
        if len(target) != 3 or target[0] != 1 or target[1] * target[2] != c * h * w:
            raise ConversionError("unexpected reshape %r at %s" % (target, node["name"]))
        # Back to NHWC first, or the anchors come out in the wrong order.
        nhwc = self.emit("Transpose", [x], node["name"] + "/nhwc", [n, h, w, c], perm=[0, 2, 3, 1])
        shape = self.constant("shape", np.array(target, np.int64))
        return self.emit("Reshape", [nhwc, shape], node["name"], target)

    def build(self):
        outputs = self.name_outputs([(PREFIX + tf_name, out_name) for tf_name, out_name in HEADS])
        if self.input_side != INPUT_SIDE:
            raise ConversionError("expected the %d-pixel model, got %d" % (INPUT_SIDE, self.input_side))
        expected = {"scores_16": [1, 512, 1], "regressors_16": [1, 512, 16], "scores_8": [1, 384, 1],
                    "regressors_8": [1, 384, 16]}
        for name, shape in expected.items():
            if self.shape_of[name] != shape:
                raise ConversionError("unexpected shape %r of %s" % (self.shape_of[name], name))
        graph = helper.make_graph(
            self.onnx_nodes,
            "blazeface",
            [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, INPUT_SIDE, INPUT_SIDE, 3])],
            outputs,
            initializer=self.initializers,
        )
        model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)],
                                  producer_name="alignetta-convert-blazeface")
        model.ir_version = 6
        return model


def main(argv):
    return run(argv, BlazeFaceConverter, "convert_blazeface", __doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
