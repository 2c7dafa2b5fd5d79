#!/usr/bin/env python3
"""Builds a small stand-in for the face-landmark model, with the real model's input and outputs:
"image" [1, 3, 256, 256] -> "points" [1, 1434] and "score" [1, 1].

The points are the canonical mesh laid frontally into the crop (the face 1/1.5 of the crop, so the
region the tracker derives from them is the crop again); irises sit at the eye centres. The score is
the sum of the crop's mean red, green and blue minus 0.15: a black crop has no face.
usage: make_face_mesh_model.py canonical_face_mesh.pbtxt out.onnx [points-name score-name]"""
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

EYES = [
    [33, 246, 161, 160, 159, 158, 157, 173, 133, 155, 154, 153, 145, 144, 163, 7],
    [263, 466, 388, 387, 386, 385, 384, 398, 362, 382, 381, 380, 374, 373, 390, 249],
]


def crop_points(pbtxt):
    verts = [float(l.split(':')[1]) for l in open(pbtxt) if l.strip().startswith('vertex_buffer:')]
    uv = np.array(verts, dtype=np.float64).reshape(468, 5)[:, 3:5]
    xy = np.empty((478, 2))
    xy[:468, 0] = 128 + (uv[:, 0] - 0.5) * 256 / 1.5
    xy[:468, 1] = 128 + (uv[:, 1] - 0.53) * 256 / 1.5
    for e, contour in enumerate(EYES):
        c = xy[contour].mean(axis=0)
        r = 0.22 * np.linalg.norm(xy[contour[0]] - xy[contour[8]])
        base = 468 + 5 * e
        xy[base] = c
        xy[base + 1:base + 5] = c + np.array([[r, 0], [0, -r], [-r, 0], [0, r]])
    pts = np.zeros((478, 3), dtype=np.float32)
    pts[:, :2] = xy
    return pts.reshape(-1)


def main():
    pts = crop_points(sys.argv[1])
    points, score = (sys.argv[3], sys.argv[4]) if len(sys.argv) > 4 else ('points', 'score')
    inits = [
        numpy_helper.from_array(np.zeros((1434, 3), dtype=np.float32), 'wp'),
        numpy_helper.from_array(pts.astype(np.float32), 'bp'),
        numpy_helper.from_array(np.ones((1, 3), dtype=np.float32), 'ws'),
        numpy_helper.from_array(np.array([-0.15], dtype=np.float32), 'bs'),
    ]
    nodes = [
        helper.make_node('GlobalAveragePool', ['image'], ['pooled']),
        helper.make_node('Flatten', ['pooled'], ['means'], axis=1),
        helper.make_node('Gemm', ['means', 'wp', 'bp'], [points], transB=1),
        helper.make_node('Gemm', ['means', 'ws', 'bs'], [score], transB=1),
    ]
    graph = helper.make_graph(
        nodes, 'face_mesh_stand_in',
        [helper.make_tensor_value_info('image', TensorProto.FLOAT, [1, 3, 256, 256])],
        [helper.make_tensor_value_info(points, TensorProto.FLOAT, [1, 1434]),
         helper.make_tensor_value_info(score, TensorProto.FLOAT, [1, 1])],
        inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid('', 11)])
    onnx.checker.check_model(model)
    onnx.save(model, sys.argv[2])


if __name__ == '__main__':
    main()
