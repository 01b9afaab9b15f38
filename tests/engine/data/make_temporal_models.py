#!/usr/bin/python3
"""Writes small sequence models with the temporal posture model's interface
into OUTPUT_DIR, one folder per model (OUTPUT_DIR/<name>/<name>.onnx plus a
metadata.json), for the engine tests. Run by the build with Debian's
python3-onnx:

    make_temporal_models.py OUTPUT_DIR

Each model reads "joint_sequence" float [1, 20, W] and writes six values
"posture_estimates"; output i is bias[i] plus the input values picked for it,
so a test knows every output from the rows it fed in. PICKS below is the
table the tests repeat (TemporalPostureModelTests.cpp).
"""
import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

ROWS = 20


def picks(width):
    """(output index, window row, position in the row) triples; row 19 is the
    newest frame."""
    table = [
        (0, 19, 0),  # newest nose x
        (1, 0, 0),  # oldest nose x
        (2, 19, 1),  # newest nose y
        (3, 19, width - 1),  # last value of the newest row
        (4, 18, 0),  # nose x one frame earlier
    ]
    if width >= 90 and width != 146:
        table += [(5, 19, p) for p in (85, 86, 87, 88)]  # head-turn bin, one-hot: sums to 1
    return table


BIAS = [0.0, 0.0, 0.0, 0.0, 0.0, 0.25]


def weights(width):
    w = np.zeros((ROWS * width, 6), dtype=np.float32)
    for out, row, pos in picks(width):
        w[row * width + pos, out] += 1.0
    return w


def make_model(width, output_shape, input_name="joint_sequence", input_shape=None, label=None):
    input_shape = input_shape or [1, ROWS, width]
    nodes = [
        helper.make_node("Reshape", [input_name, "flat_shape"], ["flat"]),
        helper.make_node("MatMul", ["flat", "weights"], ["picked"]),
        helper.make_node("Add", ["picked", "bias"], ["estimates"]),
        helper.make_node("Reshape", ["estimates", "output_shape"], ["posture_estimates"]),
    ]
    initializers = [
        numpy_helper.from_array(np.array([1, ROWS * width], dtype=np.int64), "flat_shape"),
        numpy_helper.from_array(weights(width), "weights"),
        numpy_helper.from_array(np.array([BIAS], dtype=np.float32), "bias"),
        numpy_helper.from_array(np.array(output_shape, dtype=np.int64), "output_shape"),
    ]
    graph = helper.make_graph(
        nodes,
        "temporal_%d" % width,
        [helper.make_tensor_value_info(input_name, TensorProto.FLOAT, input_shape)],
        [helper.make_tensor_value_info("posture_estimates", TensorProto.FLOAT, output_shape)],
        initializers,
    )
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)])
    model.ir_version = 6
    if label is not None:
        helper.set_model_props(model, {"alignetta.model_label": label})
    onnx.checker.check_model(model)
    return model


def write(output_dir, name, model, metadata):
    folder = os.path.join(output_dir, name)
    os.makedirs(folder, exist_ok=True)
    onnx.save(model, os.path.join(folder, name + ".onnx"))
    path = os.path.join(folder, "metadata.json")
    if metadata is None:
        if os.path.exists(path):
            os.remove(path)
    else:
        with open(path, "w") as f:
            json.dump(metadata, f)


def main():
    output_dir = sys.argv[1]
    for width in (85, 90, 146):
        metadata = [{"shortDescription": "synthetic %d" % width,
                     "userDefinedMetadata": {"alignetta.model_label": "synthetic-%d" % width}}]
        write(output_dir, "temporal_%d" % width, make_model(width, [1, 6]), metadata)
    # The same 85-wide model with the estimates as a flat list and as [1, 1, 6].
    write(output_dir, "temporal_85_flat", make_model(85, [6]), None)
    write(output_dir, "temporal_85_3d", make_model(85, [1, 1, 6]), None)
    # Fewer than six estimates.
    write(output_dir, "temporal_85_short", make_short_model(), None)
    # An input under another name: the width falls back to 85 and every run fails.
    write(output_dir, "temporal_unnamed", make_model(90, [1, 6], input_name="joints"), None)
    # A two-dimensional input: the width falls back to 85.
    write(output_dir, "temporal_2d_input", make_model(85, [1, 6], input_shape=[ROWS, 85]), None)
    # No metadata.json: the label comes from the ONNX file's own metadata.
    write(output_dir, "temporal_onnx_label", make_model(85, [1, 6], label="onnx-label"), None)


def make_short_model():
    width = 85
    nodes = [
        helper.make_node("Reshape", ["joint_sequence", "flat_shape"], ["flat"]),
        helper.make_node("MatMul", ["flat", "weights"], ["posture_estimates"]),
    ]
    initializers = [
        numpy_helper.from_array(np.array([1, ROWS * width], dtype=np.int64), "flat_shape"),
        numpy_helper.from_array(weights(width)[:, :4].copy(), "weights"),
    ]
    graph = helper.make_graph(
        nodes,
        "temporal_short",
        [helper.make_tensor_value_info("joint_sequence", TensorProto.FLOAT, [1, ROWS, width])],
        [helper.make_tensor_value_info("posture_estimates", TensorProto.FLOAT, [1, 4])],
        initializers,
    )
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)])
    model.ir_version = 6
    onnx.checker.check_model(model)
    return model


if __name__ == "__main__":
    main()
