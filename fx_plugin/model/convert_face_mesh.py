#!/usr/bin/env python3
"""Converts the face-landmark model of the installed package into face_mesh.onnx.

The package keeps its models in one packed data file; the loader script beside it names each file's byte
range. The 468-point model (a TFLite FlatBuffer, 192 x 192 input) is read with a small reader of the few
tables it needs and written as ONNX in operator forms that OpenCV's DNN importer takes:

  "image"  [1, 3, 256, 256] R, G, B planes, 0..1
  "points" [1, 1434]        478 points (x, y, z) in crop pixels, 0..256
  "score"  [1, 1]           face logit: a face is present when it is above 0

The crop is resized to 192 x 192 inside the graph, the last layer's weights are scaled so that the 468
points come out in 256-pixel crop units, and one constant matrix appends the ten iris points, which this
model lacks: each iris centre is the
mean of its eye's 16 contour points and its four rim points lie 0.2 eye widths (the distance between the
eye corners) from it, along the eye line and across it. An iris is about 0.4 times as wide as the open eye.

usage: convert_face_mesh.py PACKAGE_DIR OUT.onnx
       convert_face_mesh.py PACKAGE_DIR --reference IN.f32 OUT.f32
The second form evaluates the package's model with numpy, straight from its own tensors and layout, on
raw float32 "image" tensors one after another and writes, for each, "points" then "score" as raw float32:
the reference that the converted net is checked against."""
import json
import os
import re
import struct
import sys

import numpy as np

MODEL_FILE = 'face_landmark.tflite'
SIDE_IN, SIDE_MODEL = 256, 192
FACE_POINTS, ALL_POINTS = 468, 478
IRIS_RADIUS = 0.2  # in eye widths
EYE_CONTOURS = [
    [33, 246, 161, 160, 159, 158, 157, 173, 133, 155, 154, 153, 145, 144, 163, 7],
    [263, 466, 388, 387, 386, 385, 384, 398, 362, 382, 381, 380, 374, 373, 390, 249],
]

# TFLite builtin operator codes and option tables used by this model.
ADD, CONV_2D, DEPTHWISE_CONV_2D, DEQUANTIZE, MAX_POOL_2D, PAD, PRELU = 0, 3, 4, 6, 17, 34, 54
FLOAT32, FLOAT16, INT32 = 0, 1, 2
SAME, VALID = 0, 1


class ConvertError(Exception):
    pass


# --- reading the package -------------------------------------------------------------------------------

def read_packed_model(package_dir):
    """The bytes of the landmark model, cut out of the packed data file by the loader's byte range."""
    loader = open(os.path.join(package_dir, 'face_mesh_solution_packed_assets_loader.js'), encoding='utf-8').read()
    match = re.search(r'loadPackage\((\{.*?\})\);', loader, re.S)
    if not match:
        raise ConvertError('no file table in the package loader')
    table = json.loads(match.group(1))
    entries = [f for f in table['files'] if f['filename'].endswith('/' + MODEL_FILE)]
    if len(entries) != 1:
        raise ConvertError(MODEL_FILE + ' is not in the package')
    data = open(os.path.join(package_dir, 'face_mesh_solution_packed_assets.data'), 'rb').read()
    start, end = entries[0]['start'], entries[0]['end']
    if not 0 <= start < end <= len(data):
        raise ConvertError('byte range of %s lies outside the data file' % MODEL_FILE)
    blob = data[start:end]
    if blob[4:8] != b'TFL3':
        raise ConvertError(MODEL_FILE + ' is not a TFLite model')
    return blob


class Table:
    """One FlatBuffer table: fields by their index in the schema."""

    def __init__(self, buf, pos):
        self.buf, self.pos = buf, pos
        self.vtable = pos - struct.unpack_from('<i', buf, pos)[0]
        self.vsize = struct.unpack_from('<H', buf, self.vtable)[0]

    def _field(self, index):
        slot = 4 + 2 * index
        return struct.unpack_from('<H', self.buf, self.vtable + slot)[0] if slot < self.vsize else 0

    def scalar(self, index, fmt, default=0):
        off = self._field(index)
        return struct.unpack_from('<' + fmt, self.buf, self.pos + off)[0] if off else default

    def _target(self, index):
        off = self._field(index)
        if not off:
            return None
        at = self.pos + off
        return at + struct.unpack_from('<I', self.buf, at)[0]

    def table(self, index):
        at = self._target(index)
        return Table(self.buf, at) if at is not None else None

    def _vector(self, index):
        at = self._target(index)
        if at is None:
            return None, 0
        return at + 4, struct.unpack_from('<I', self.buf, at)[0]

    def tables(self, index):
        at, n = self._vector(index)
        out = []
        for k in range(n):
            item = at + 4 * k
            out.append(Table(self.buf, item + struct.unpack_from('<I', self.buf, item)[0]))
        return out

    def scalars(self, index, fmt):
        at, n = self._vector(index)
        return list(struct.unpack_from('<%d%s' % (n, fmt), self.buf, at)) if at is not None else []

    def bytes(self, index):
        at, n = self._vector(index)
        return self.buf[at:at + n] if at is not None else b''

    def string(self, index):
        return self.bytes(index).decode('utf-8')


class Tensor:
    def __init__(self, shape, dtype, name, data):
        self.shape, self.dtype, self.name, self.data = shape, dtype, name, data


class Op:
    def __init__(self, code, inputs, outputs, options):
        self.code, self.inputs, self.outputs, self.options = code, inputs, outputs, options


def parse_tflite(blob):
    model = Table(blob, struct.unpack_from('<I', blob, 0)[0])
    codes = []
    for oc in model.tables(1):  # OperatorCode: deprecated_builtin_code, custom_code, version, builtin_code
        codes.append(max(oc.scalar(0, 'b'), oc.scalar(3, 'i')))
    buffers = [b.bytes(0) for b in model.tables(4)]
    subgraphs = model.tables(2)
    if len(subgraphs) != 1:
        raise ConvertError('expected one subgraph')
    graph = subgraphs[0]
    tensors = []
    for t in graph.tables(0):  # Tensor: shape, type, buffer, name
        raw = buffers[t.scalar(2, 'I')]
        dtype = t.scalar(1, 'b')
        shape = t.scalars(0, 'i')
        data = None
        if raw:
            np_type = {FLOAT32: '<f4', FLOAT16: '<f2', INT32: '<i4'}.get(dtype)
            if np_type is None:
                raise ConvertError('tensor %s has an unsupported type %d' % (t.string(3), dtype))
            data = np.frombuffer(raw, dtype=np_type).reshape(shape)
        tensors.append(Tensor(shape, dtype, t.string(3), data))
    ops = []
    for o in graph.tables(3):  # Operator: opcode_index, inputs, outputs, options type, options
        ops.append(Op(codes[o.scalar(0, 'I')], o.scalars(1, 'i'), o.scalars(2, 'i'), o.table(4)))
    return tensors, ops, graph.scalars(1, 'i'), graph.scalars(2, 'i')


def conv_options(op):
    """(padding, stride_h, stride_w, activation, dilation_h, dilation_w) of a convolution."""
    o = op.options
    if op.code == CONV_2D:  # padding, stride_w, stride_h, activation, dilation_w, dilation_h
        return o.scalar(0, 'b'), o.scalar(2, 'i'), o.scalar(1, 'i'), o.scalar(3, 'b'), o.scalar(5, 'i', 1), o.scalar(4, 'i', 1)
    # padding, stride_w, stride_h, depth_multiplier, activation, dilation_w, dilation_h
    if o.scalar(3, 'i', 1) != 1:
        raise ConvertError('depth multiplier other than 1')
    return o.scalar(0, 'b'), o.scalar(2, 'i'), o.scalar(1, 'i'), o.scalar(4, 'b'), o.scalar(6, 'i', 1), o.scalar(5, 'i', 1)


def pool_options(op):
    """(padding, stride_h, stride_w, filter_h, filter_w, activation)."""
    o = op.options
    return o.scalar(0, 'b'), o.scalar(2, 'i'), o.scalar(1, 'i'), o.scalar(4, 'i'), o.scalar(3, 'i'), o.scalar(5, 'b')


def same_pads(size, kernel, stride, dilation):
    """TensorFlow's SAME padding along one axis: (before, after), the larger half after."""
    out = -(-size // stride)
    total = max((out - 1) * stride + (kernel - 1) * dilation + 1 - size, 0)
    return total // 2, total - total // 2


class Model:
    """The landmark model with its fp16 constants widened, checked against the forms the converter knows."""

    def __init__(self, blob):
        self.tensors, ops, inputs, outputs = parse_tflite(blob)
        self.consts = {}
        self.ops = []
        for op in ops:
            if op.code == DEQUANTIZE:
                src = self.tensors[op.inputs[0]]
                if src.data is None:
                    raise ConvertError('dequantize of a computed tensor')
                self.consts[op.outputs[0]] = src.data.astype(np.float32)
            else:
                self.ops.append(op)
        for k, t in enumerate(self.tensors):
            if t.data is not None and k not in self.consts:
                self.consts[k] = t.data
        for op in self.ops:
            if op.code not in (ADD, CONV_2D, DEPTHWISE_CONV_2D, MAX_POOL_2D, PAD, PRELU):
                raise ConvertError('operator %d is not supported' % op.code)
            activation = None
            if op.code in (CONV_2D, DEPTHWISE_CONV_2D):
                activation = conv_options(op)[3]
            elif op.code == MAX_POOL_2D:
                activation = pool_options(op)[5]
            elif op.code == ADD:
                activation = op.options.scalar(0, 'b') if op.options else 0
            if activation:
                raise ConvertError('fused activation %d is not supported' % activation)
        if len(inputs) != 1 or self.tensors[inputs[0]].shape != [1, SIDE_MODEL, SIDE_MODEL, 3]:
            raise ConvertError('unexpected model input')
        self.input = inputs[0]
        shapes = {self.tensors[o].shape[-1]: o for o in outputs}
        if FACE_POINTS * 3 not in shapes or 1 not in shapes:
            raise ConvertError('unexpected model outputs')
        self.mesh, self.flag = shapes[FACE_POINTS * 3], shapes[1]


# --- the fixed parts around the network ----------------------------------------------------------------

def resize_matrix(src, dst):
    """Bilinear resampling along one axis with half-pixel centres, edges clamped: dst x src."""
    m = np.zeros((dst, src), dtype=np.float64)
    for i in range(dst):
        x = min(max((i + 0.5) * src / dst - 0.5, 0.0), src - 1.0)
        x0 = int(np.floor(x))
        x1 = min(x0 + 1, src - 1)
        f = x - x0
        m[i, x0] += 1 - f
        m[i, x1] += f
    return m


def iris_matrix():
    """30 x 1404: the ten iris points (x, y, z) from the 468 face points."""
    m = np.zeros(((ALL_POINTS - FACE_POINTS) * 3, FACE_POINTS * 3), dtype=np.float64)

    def pick(point, axis):
        row = np.zeros(FACE_POINTS * 3)
        row[3 * point + axis] = 1
        return row

    for e, contour in enumerate(EYE_CONTOURS):
        cx = sum(pick(p, 0) for p in contour) / len(contour)
        cy = sum(pick(p, 1) for p in contour) / len(contour)
        cz = sum(pick(p, 2) for p in contour) / len(contour)
        # Eye line from left to right in the picture, IRIS_RADIUS eye widths long.
        a, b = (contour[0], contour[8]) if e == 0 else (contour[8], contour[0])
        dx = IRIS_RADIUS * (pick(b, 0) - pick(a, 0))
        dy = IRIS_RADIUS * (pick(b, 1) - pick(a, 1))
        rows = [(cx, cy), (cx + dx, cy + dy), (cx + dy, cy - dx), (cx - dx, cy - dy), (cx - dy, cy + dx)]
        base = 5 * e
        for j, (rx, ry) in enumerate(rows):
            m[3 * (base + j)] = rx
            m[3 * (base + j) + 1] = ry
            m[3 * (base + j) + 2] = cz
    return m


# --- ONNX ----------------------------------------------------------------------------------------------

def write_onnx(model, path):
    import onnx
    from onnx import TensorProto, helper, numpy_helper

    nodes, inits = [], []
    names = {}

    def const(name, array):
        inits.append(numpy_helper.from_array(np.ascontiguousarray(array), name))
        return name

    def name_of(index):
        if index not in names:
            names[index] = 't%d' % index
        return names[index]

    const('resize_roi', np.zeros(0, dtype=np.float32))
    const('resize_scales', np.array([1, 1, SIDE_MODEL / SIDE_IN, SIDE_MODEL / SIDE_IN], dtype=np.float32))
    nodes.append(helper.make_node('Resize', ['image', 'resize_roi', 'resize_scales'], [name_of(model.input)],
                                  mode='linear', coordinate_transformation_mode='half_pixel'))
    shapes = {model.input: [1, SIDE_MODEL, SIDE_MODEL, 3]}
    for n, op in enumerate(model.ops):
        x = op.inputs[0]
        h, w = model.tensors[x].shape[1:3]
        out = name_of(op.outputs[0])
        if op.code in (CONV_2D, DEPTHWISE_CONV_2D):
            padding, sh, sw, _, dh, dw = conv_options(op)
            kernel = model.consts[op.inputs[1]]
            bias = model.consts[op.inputs[2]] if len(op.inputs) > 2 and op.inputs[2] >= 0 else None
            if op.code == CONV_2D:  # O H W I -> O I H W
                weights, group = kernel.transpose(0, 3, 1, 2), 1
            else:  # 1 H W C -> C 1 H W
                weights, group = kernel.transpose(3, 0, 1, 2), kernel.shape[3]
            kh, kw = weights.shape[2:4]
            ph = same_pads(h, kh, sh, dh) if padding == SAME else (0, 0)
            pw = same_pads(w, kw, sw, dw) if padding == SAME else (0, 0)
            if op.outputs[0] == model.mesh:  # its points straight in 256-pixel crop units
                weights = weights * (SIDE_IN / SIDE_MODEL)
                bias = bias * (SIDE_IN / SIDE_MODEL) if bias is not None else None
            ins = [name_of(x), const('w%d' % n, weights.astype(np.float32))]
            if bias is not None:
                ins.append(const('b%d' % n, bias.astype(np.float32)))
            nodes.append(helper.make_node('Conv', ins, [out], kernel_shape=[kh, kw], strides=[sh, sw],
                                          dilations=[dh, dw], pads=[ph[0], pw[0], ph[1], pw[1]], group=group))
        elif op.code == PRELU:
            alpha = model.consts[op.inputs[1]].astype(np.float32).reshape(-1)
            nodes.append(helper.make_node('PRelu', [name_of(x), const('a%d' % n, alpha.reshape(-1, 1, 1))], [out]))
        elif op.code == ADD:
            nodes.append(helper.make_node('Add', [name_of(x), name_of(op.inputs[1])], [out]))
        elif op.code == MAX_POOL_2D:
            padding, sh, sw, fh, fw, _ = pool_options(op)
            ph = same_pads(h, fh, sh, 1) if padding == SAME else (0, 0)
            pw = same_pads(w, fw, sw, 1) if padding == SAME else (0, 0)
            nodes.append(helper.make_node('MaxPool', [name_of(x)], [out], kernel_shape=[fh, fw], strides=[sh, sw],
                                          pads=[ph[0], pw[0], ph[1], pw[1]]))
        elif op.code == PAD:
            pads = model.consts[op.inputs[1]].astype(np.int64)  # N H W C rows of (before, after)
            order = [0, 3, 1, 2]
            onnx_pads = [pads[a][0] for a in order] + [pads[a][1] for a in order]
            nodes.append(helper.make_node('Pad', [name_of(x), const('p%d' % n, np.array(onnx_pads, dtype=np.int64))],
                                          [out], mode='constant'))
    nodes.append(helper.make_node('Flatten', [name_of(model.mesh)], ['mesh'], axis=1))
    const('iris_map', iris_matrix().astype(np.float32))
    nodes.append(helper.make_node('Gemm', ['mesh', 'iris_map'], ['irises'], transB=1))
    nodes.append(helper.make_node('Concat', ['mesh', 'irises'], ['points'], axis=1))
    nodes.append(helper.make_node('Flatten', [name_of(model.flag)], ['score'], axis=1))
    graph = helper.make_graph(
        nodes, 'face_mesh',
        [helper.make_tensor_value_info('image', TensorProto.FLOAT, [1, 3, SIDE_IN, SIDE_IN])],
        [helper.make_tensor_value_info('points', TensorProto.FLOAT, [1, ALL_POINTS * 3]),
         helper.make_tensor_value_info('score', TensorProto.FLOAT, [1, 1])],
        inits)
    onnx_model = helper.make_model(graph, opset_imports=[helper.make_opsetid('', 11)],
                                   producer_name='zomly convert_face_mesh.py')
    onnx_model.ir_version = 6
    onnx.checker.check_model(onnx_model)
    tmp = path + '.part'
    onnx.save(onnx_model, tmp)
    os.replace(tmp, path)


# --- numpy reference, in the model's own layout (N H W C, TFLite kernels) --------------------------------

def evaluate_reference(model, image):
    """image: [3, 256, 256] float32. Returns (points [1434], score)."""
    ry = resize_matrix(SIDE_IN, SIDE_MODEL)
    planes = np.stack([ry @ image[c].astype(np.float64) @ ry.T for c in range(3)])
    values = {model.input: planes.transpose(1, 2, 0)[None]}

    def padded(x, ph, pw, fill=0.0):
        return np.pad(x, ((0, 0), ph, pw, (0, 0)), constant_values=fill)

    for op in model.ops:
        x = values[op.inputs[0]]
        h, w = x.shape[1:3]
        if op.code in (CONV_2D, DEPTHWISE_CONV_2D):
            padding, sh, sw, _, dh, dw = conv_options(op)
            kernel = model.consts[op.inputs[1]].astype(np.float64)
            kh, kw = kernel.shape[1:3]
            ph = same_pads(h, kh, sh, dh) if padding == SAME else (0, 0)
            pw = same_pads(w, kw, sw, dw) if padding == SAME else (0, 0)
            xp = padded(x, ph, pw)
            oh = (xp.shape[1] - (kh - 1) * dh - 1) // sh + 1
            ow = (xp.shape[2] - (kw - 1) * dw - 1) // sw + 1
            acc = 0
            for i in range(kh):
                for j in range(kw):
                    tap = xp[:, i * dh:i * dh + (oh - 1) * sh + 1:sh, j * dw:j * dw + (ow - 1) * sw + 1:sw, :]
                    if op.code == CONV_2D:
                        acc = acc + np.einsum('nhwc,oc->nhwo', tap, kernel[:, i, j, :])
                    else:
                        acc = acc + tap * kernel[0, i, j, :]
            if len(op.inputs) > 2 and op.inputs[2] >= 0:
                acc = acc + model.consts[op.inputs[2]].astype(np.float64)
            values[op.outputs[0]] = acc
        elif op.code == PRELU:
            alpha = model.consts[op.inputs[1]].astype(np.float64)
            values[op.outputs[0]] = np.where(x >= 0, x, x * alpha)
        elif op.code == ADD:
            values[op.outputs[0]] = x + values[op.inputs[1]]
        elif op.code == MAX_POOL_2D:
            padding, sh, sw, fh, fw, _ = pool_options(op)
            ph = same_pads(h, fh, sh, 1) if padding == SAME else (0, 0)
            pw = same_pads(w, fw, sw, 1) if padding == SAME else (0, 0)
            xp = padded(x, ph, pw, -np.inf)
            oh, ow = (xp.shape[1] - fh) // sh + 1, (xp.shape[2] - fw) // sw + 1
            out = np.full((x.shape[0], oh, ow, x.shape[3]), -np.inf)
            for i in range(fh):
                for j in range(fw):
                    out = np.maximum(out, xp[:, i:i + (oh - 1) * sh + 1:sh, j:j + (ow - 1) * sw + 1:sw, :])
            values[op.outputs[0]] = out
        elif op.code == PAD:
            pads = model.consts[op.inputs[1]]
            values[op.outputs[0]] = np.pad(x, [tuple(p) for p in pads])
    mesh = values[model.mesh].reshape(-1) * (SIDE_IN / SIDE_MODEL)
    return np.concatenate([mesh, iris_matrix() @ mesh]), float(values[model.flag].reshape(-1)[0])


def main(argv):
    if len(argv) == 3:
        write_onnx(Model(read_packed_model(argv[1])), argv[2])
    elif len(argv) == 5 and argv[2] == '--reference':
        images = np.fromfile(argv[3], dtype='<f4')
        if images.size == 0 or images.size % (3 * SIDE_IN * SIDE_IN):
            raise ConvertError('the input must hold tensors of %d floats' % (3 * SIDE_IN * SIDE_IN))
        model = Model(read_packed_model(argv[1]))
        results = []
        for image in images.reshape(-1, 3, SIDE_IN, SIDE_IN):
            points, score = evaluate_reference(model, image)
            results += [points, [score]]
        np.concatenate(results).astype('<f4').tofile(argv[4])
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    try:
        main(sys.argv)
    except (ConvertError, OSError, KeyError, ValueError) as e:
        sys.exit('convert_face_mesh: %s' % e)
