#!/usr/bin/python3
"""Writes the small graphs of the XNNPACK engine tests (run with Debian's
python3-onnx):

  layout_<mode>.onnx  input "image" float [1, 10, 12, 3] (NHWC, like the pose
      models), transposed to NCHW, normalised per channel, then a stride-2
      convolution with TensorFlow's asymmetric SAME padding and a Relu6 clip,
      a depthwise convolution (multiplier 2) with Relu, a grouped 1x1
      convolution, a linear Resize with coordinate_transformation_mode
      <mode>, an addition of two branches and a sigmoid. Outputs "features"
      [1, 6, 5, 6] (the clipped sum, also used further on) and
      "probabilities" [1, 6, 7, 9].
  unknown_op.onnx  the same input through a MaxPool, which the builder does
      not take.
  large_kernel.onnx  a 5x5 convolution over a 3x3 input without padding.
  huge_input.onnx  an input of 3 * 10^10 floats through a Relu.
"""
import os

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

HERE = os.path.dirname(os.path.abspath(__file__))
rng = np.random.default_rng(28)


def const(name, array):
    return numpy_helper.from_array(np.asarray(array, dtype=np.float32), name)


def layout_graph(mode):
    inits = [
        const("mean", rng.uniform(100, 150, (1, 3, 1, 1))),
        const("scale", rng.uniform(0.005, 0.02, (1, 3, 1, 1))),
        const("w1", rng.normal(0, 0.5, (4, 3, 3, 3))),
        const("b1", rng.normal(0, 0.1, (4,))),
        const("w2", rng.normal(0, 0.5, (8, 1, 3, 3))),
        const("b2", rng.normal(0, 0.1, (8,))),
        const("w3", rng.normal(0, 0.5, (6, 4, 1, 1))),
        const("w4", rng.normal(0, 0.5, (6, 4, 1, 1))),
        const("half", [2.0]),
        numpy_helper.from_array(np.zeros([0], np.float32), "roi"),
        numpy_helper.from_array(np.zeros([0], np.float32), "no_scales"),
        numpy_helper.from_array(np.array([1, 6, 7, 9], np.int64), "sizes"),
    ]
    nodes = [
        helper.make_node("Transpose", ["image"], ["nchw"], perm=[0, 3, 1, 2]),
        helper.make_node("Sub", ["nchw", "mean"], ["centred"]),
        helper.make_node("Mul", ["centred", "scale"], ["normalised"]),
        # 10 x 12 at stride 2: SAME pads 1 after each side only.
        helper.make_node("Conv", ["normalised", "w1", "b1"], ["c1"], kernel_shape=[3, 3], strides=[2, 2],
                         pads=[0, 0, 1, 1]),
        helper.make_node("Clip", ["c1"], ["r1"], min=0.0, max=6.0),
        helper.make_node("Conv", ["r1", "w2", "b2"], ["c2"], kernel_shape=[3, 3], pads=[1, 1, 1, 1], group=4),
        helper.make_node("Relu", ["c2"], ["r2"]),
        helper.make_node("Conv", ["r2", "w3"], ["c3"], kernel_shape=[1, 1], group=2),
        helper.make_node("Conv", ["r1", "w4"], ["c4"], kernel_shape=[1, 1]),
        helper.make_node("Add", ["c3", "c4"], ["sum"]),
        helper.make_node("Clip", ["sum"], ["features"], min=-1.0, max=1.0),
        helper.make_node("Div", ["features", "half"], ["halved"]),
        helper.make_node("Resize", ["halved", "roi", "no_scales", "sizes"], ["resized"], mode="linear",
                         coordinate_transformation_mode=mode),
        helper.make_node("Sigmoid", ["resized"], ["probabilities"]),
    ]
    graph = helper.make_graph(
        nodes, "layout",
        [helper.make_tensor_value_info("image", TensorProto.FLOAT, [1, 10, 12, 3])],
        [helper.make_tensor_value_info("features", TensorProto.FLOAT, [1, 6, 5, 6]),
         helper.make_tensor_value_info("probabilities", TensorProto.FLOAT, [1, 6, 7, 9])],
        initializer=inits)
    return graph


def unknown_op_graph():
    nodes = [
        helper.make_node("Transpose", ["image"], ["nchw"], perm=[0, 3, 1, 2]),
        helper.make_node("MaxPool", ["nchw"], ["pooled"], kernel_shape=[2, 2], strides=[2, 2]),
    ]
    return helper.make_graph(
        nodes, "unknown_op",
        [helper.make_tensor_value_info("image", TensorProto.FLOAT, [1, 8, 8, 3])],
        [helper.make_tensor_value_info("pooled", TensorProto.FLOAT, [1, 3, 4, 4])])


def large_kernel_graph():
    nodes = [
        helper.make_node("Transpose", ["image"], ["nchw"], perm=[0, 3, 1, 2]),
        helper.make_node("Conv", ["nchw", "w"], ["out"], kernel_shape=[5, 5]),
    ]
    return helper.make_graph(
        nodes, "large_kernel",
        [helper.make_tensor_value_info("image", TensorProto.FLOAT, [1, 3, 3, 3])],
        [helper.make_tensor_value_info("out", TensorProto.FLOAT, [1, 2, -1, -1])],
        initializer=[const("w", np.ones((2, 3, 5, 5)))])


def huge_input_graph():
    return helper.make_graph(
        [helper.make_node("Relu", ["image"], ["out"])], "huge_input",
        [helper.make_tensor_value_info("image", TensorProto.FLOAT, [1, 100000, 100000, 3])],
        [helper.make_tensor_value_info("out", TensorProto.FLOAT, [1, 100000, 100000, 3])])


def save(graph, name):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)], producer_name="alignetta-tests")
    model.ir_version = 6
    # No onnx.checker: like our converted pose models, the clips carry min/max
    # as attributes (the form OpenCV 4.6 reads), which opset 11 no longer lists.
    onnx.save(model, os.path.join(HERE, name))


for mode in ("half_pixel", "align_corners", "asymmetric"):
    save(layout_graph(mode), "layout_%s.onnx" % mode)
save(unknown_op_graph(), "unknown_op.onnx")
save(large_kernel_graph(), "large_kernel.onnx")
save(huge_input_graph(), "huge_input.onnx")
