#!/usr/bin/python3
"""Writes tiny_model.onnx, the small fixture model of the inference tests:
input "x" float [1, 4]; outputs "doubled" = 2x and "positive" = max(x, 0);
metadata "alignetta.model_label" = "tiny test model"."""
import os

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

two = numpy_helper.from_array(np.array([2.0], dtype=np.float32), "two")
graph = helper.make_graph(
    [
        helper.make_node("Mul", ["x", "two"], ["doubled"], name="doubled"),
        helper.make_node("Relu", ["x"], ["positive"], name="positive"),
    ],
    "tiny",
    [helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, 4])],
    [
        helper.make_tensor_value_info("doubled", TensorProto.FLOAT, [1, 4]),
        helper.make_tensor_value_info("positive", TensorProto.FLOAT, [1, "n"]),
    ],
    initializer=[two],
)
model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)], producer_name="alignetta-tests")
model.ir_version = 6
model.model_version = 3
model.doc_string = "fixture"
helper.set_model_props(model, {"alignetta.model_label": "tiny test model"})
# List the initialiser among the inputs too, as older exporters do.
model.graph.input.append(helper.make_tensor_value_info("two", TensorProto.FLOAT, [1]))
onnx.checker.check_model(model)
onnx.save(model, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tiny_model.onnx"))
