/*
 * Carries face positions between the frame and the model's 256 x 256 input. A region comes from a
 * detector box or from landmarks; CropFaceTensor samples the frame through it, and MapLandmarks
 * uses the same centre, size and rotation to put the model's points back into the frame and derive
 * the next region. SmoothLandmarks then steadies the points against the previous frame. The
 * functions keep no state, so the caller must pass the same region to the crop and to the mapping
 * of its answer.
 */
#include "face/FaceMesh.h"

#include "face/FaceLandmarks.h"

#include <algorithm>
#include <cmath>

namespace fx {
void CropFaceTensor(const I420Planes &frame, const FaceRoi &roi, float *input)
{
    constexpr int side = kMeshInputSide;
    constexpr int plane = side * side;
    const float g = roi.size / side;
    const float cs = std::cos(roi.rotation), sn = std::sin(roi.rotation);
    for (int i = 0; i < side; ++i) {
        const float b = (static_cast<float>(i) + 0.5f - 128) * g;
        for (int j = 0; j < side; ++j) {
            const float a = (static_cast<float>(j) + 0.5f - 128) * g;
            // The half pixels are there because samples sit at pixel centres. With size 512, no
            // rotation and centre x 640, column 0 gives a = -255 and sx = 384.5, midway between
            // pixels 384 and 385.
            const float sx = roi.centerX + a * cs - b * sn - 0.5f;
            const float sy = roi.centerY + a * sn + b * cs - 0.5f;
            const int idx = i * side + j;
            const float ft = std::floor(sx), fs = std::floor(sy);
            // Far-off or non-finite coordinates read black, like any point outside the frame.
            if (!(ft >= 0 && fs >= 0 && ft + 1 < static_cast<float>(frame.width) &&
                  fs + 1 < static_cast<float>(frame.height))) {
                input[idx] = input[plane + idx] = input[2 * plane + idx] = 0;
                continue;
            }
            const int t = static_cast<int>(ft), s = static_cast<int>(fs);
            const float fx = sx - ft, fy = sy - fs;
            const std::uint8_t *r0 = frame.y + static_cast<std::ptrdiff_t>(s) * frame.yStride + t;
            const std::uint8_t *r1 = r0 + frame.yStride;
            const float lum = (1 - fy) * ((1 - fx) * r0[0] + fx * r0[1]) + fy * ((1 - fx) * r1[0] + fx * r1[1]);
            // Chroma has half the resolution and takes the nearest sample instead of blending: sx
            // 101.7 rounds to luma column 102, which is chroma column 51.
            const int ncx = (t + (fx > 0.5f ? 1 : 0)) / 2;
            const int ncy = (s + (fy > 0.5f ? 1 : 0)) / 2;
            const Rgb c = YuvToRgb(lum, frame.uRow(ncy)[ncx], frame.vRow(ncy)[ncx]);
            input[idx] = clamp01(c.r);
            input[plane + idx] = clamp01(c.g);
            input[2 * plane + idx] = clamp01(c.b);
        }
    }
}

bool MapLandmarks(const float *points, float score, const FaceRoi &roi, int width, int height,
                  std::vector<float> &landmarks, FaceRoi &nextRoi)
{
    if (!(score > 0))
        return false;
    landmarks.resize(landmarks::kValueCount);
    const float cs = std::cos(roi.rotation), sn = std::sin(roi.rotation);
    std::vector<float> framePoints(2 * landmarks::kFacePointCount);
    for (int k = 0; k < landmarks::kPointCount; ++k) {
        // Model points are in input pixels, so 128 maps to 0, the centre of the region. The third
        // value of each point is not used.
        const float a = (points[3 * k] / 256 - 0.5f) * roi.size;
        const float b = (points[3 * k + 1] / 256 - 0.5f) * roi.size;
        const float X = roi.centerX + a * cs - b * sn;
        const float Y = roi.centerY + a * sn + b * cs;
        // Earlier points are already written by now, so landmarks must be used only after a true
        // result.
        if (!std::isfinite(X) || !std::isfinite(Y))
            return false;
        landmarks[2 * k] = X / static_cast<float>(width);
        landmarks[2 * k + 1] = Y / static_cast<float>(height);
        if (k < landmarks::kFacePointCount) {
            framePoints[2 * k] = X;
            framePoints[2 * k + 1] = Y;
        }
    }
    const float rotation = std::atan2(framePoints[2 * landmarks::kAngleTo + 1] - framePoints[2 * landmarks::kAngleFrom + 1],
                                      framePoints[2 * landmarks::kAngleTo] - framePoints[2 * landmarks::kAngleFrom]);
    nextRoi = RoiFromLandmarks(framePoints.data(), landmarks::kFacePointCount, rotation, 1.5f);
    return nextRoi.valid();
}

FaceRoi RoiFromFaceBox(const FaceBox &box, int width, int height)
{
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    FaceRoi roi;
    roi.centerX = (box.x + box.w / 2) * w;
    // y grows downwards, so the subtraction raises the centre. A box of 256 x 216 pixels is raised
    // by 17.28 pixels and gets a side of 1.7 * 256 = 435.2.
    roi.centerY = (box.y + box.h / 2) * h - 0.08f * box.h * h;
    roi.size = 1.7f * std::max(box.w * w, box.h * h);
    roi.rotation = 0;
    return roi;
}

FaceRoi RoiFromLandmarks(const float *points, int count, float rotation, float scale)
{
    if (count <= 0)
        return {};
    const float cs = std::cos(rotation), sn = std::sin(rotation);
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    for (int k = 0; k < count; ++k) {
        const float X = points[2 * k], Y = points[2 * k + 1];
        // Undoing the rotation makes the extents those of a box aligned with the face. The middle
        // of that box is turned forward again below.
        const float xr = X * cs + Y * sn, yr = Y * cs - X * sn;
        if (k == 0) {
            xmin = xmax = xr;
            ymin = ymax = yr;
        } else {
            xmin = std::min(xmin, xr);
            xmax = std::max(xmax, xr);
            ymin = std::min(ymin, yr);
            ymax = std::max(ymax, yr);
        }
    }
    FaceRoi roi;
    roi.size = scale * std::max(xmax - xmin, ymax - ymin);
    const float m = (xmin + xmax) / 2, n = (ymin + ymax) / 2;
    roi.centerX = m * cs - n * sn;
    roi.centerY = n * cs + m * sn;
    roi.rotation = rotation;
    return roi;
}

EyeLine EyeCentres(const std::vector<float> &landmarks, float aspect)
{
    float cx[2] = {0, 0}, cy[2] = {0, 0};
    for (int e = 0; e < 2; ++e) {
        for (int idx : landmarks::kEyeContour[e]) {
            cx[e] += landmarks[2 * idx];
            // Dividing by the aspect expresses y in frame widths, which keeps angles and distances
            // undistorted: at 1280 x 720, y 0.5 becomes 0.28125.
            cy[e] += landmarks[2 * idx + 1] / aspect;
        }
        cx[e] /= 16;
        cy[e] /= 16;
    }
    // Ordering the eyes by x keeps dx from going negative, so the angle stays within a quarter
    // turn of level.
    const int first = cx[1] < cx[0] ? 1 : 0, second = 1 - first;
    const float dx = cx[second] - cx[first], dy = cy[second] - cy[first];
    return {(cx[0] + cx[1]) / 2, (cy[0] + cy[1]) / 2, std::atan2(dy, dx), std::sqrt(dx * dx + dy * dy)};
}

void SmoothLandmarks(const std::vector<float> &previous, std::vector<float> &landmarks, float aspect)
{
    if (previous.size() != landmarks.size() || landmarks.size() < static_cast<std::size_t>(landmarks::kValueCount))
        return;
    const EyeLine p = EyeCentres(previous, aspect);
    const EyeLine q = EyeCentres(landmarks, aspect);
    if (p.distance < 0.0001f || q.distance < 0.0001f)
        return;
    // Moving, turning and scaling the previous points onto the new eye line removes head movement,
    // so only what is left gets damped.
    const float turn = q.angle - p.angle, scale = q.distance / p.distance;
    const float cs = std::cos(turn) * scale, sn = std::sin(turn) * scale;
    for (int k = 0; k < landmarks::kPointCount; ++k) {
        const float px = previous[2 * k] - p.centerX, py = previous[2 * k + 1] / aspect - p.centerY;
        const float ax = q.centerX + px * cs - py * sn, ay = q.centerY + px * sn + py * cs;
        const float dx = landmarks[2 * k] - ax, dy = landmarks[2 * k + 1] / aspect - ay;
        // A remainder up to 0.006 of the eye distance keeps 30% of its size, which calms jitter.
        // From 0.03 on the new point is taken as it is, so real movement does not lag.
        const float k2 = 0.3f + 0.7f * smoothstep(0.006f, 0.03f, std::sqrt(dx * dx + dy * dy) / q.distance);
        landmarks[2 * k] = ax + k2 * dx;
        landmarks[2 * k + 1] = (ay + k2 * dy) * aspect;
    }
}

} // namespace fx
