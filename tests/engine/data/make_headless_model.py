#!/usr/bin/python3
"""Writes headless_model.onnx: a model with the pose input "input" float
[1, 8, 8, 3] but none of the MoveNet head outputs (only "features")."""
import os

import onnx
from onnx import TensorProto, helper

graph = helper.make_graph(
    [helper.make_node("Relu", ["input"], ["features"], name="features")],
    "headless",
    [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 8, 8, 3])],
    [helper.make_tensor_value_info("features", TensorProto.FLOAT, [1, 8, 8, 3])],
)
model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)])
model.ir_version = 6
onnx.checker.check_model(model)
onnx.save(model, os.path.join(os.path.dirname(os.path.abspath(__file__)), "headless_model.onnx"))
