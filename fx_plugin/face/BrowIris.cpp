/*
 * Recolours both irises in place in the I420 frame. For each eye, landmarks scaled to pixels give
 * a centre, a radius and a 16-point lid outline; a per-pixel shader built on these is then run
 * over a small box of chroma blocks. An eye that is too small is skipped without affecting the
 * other.
 */
#include "face/BrowIris.h"

#include "face/FaceLandmarks.h"
#include "face/Makeup.h"

#include <algorithm>

namespace fx {

void DrawIrises(const I420Planes &planes, const FaceGeometry &g, const MakeupPart &iris,
                std::span<const float> landmarks, float landmarkWeight)
{
    const float W = static_cast<float>(planes.width), H = static_cast<float>(planes.height);
    // Landmarks are x, y pairs given as fractions of the frame, so the span must reach every index
    // used below.
    auto point = [&](int idx) { return std::pair<float, float>{landmarks[2 * idx] * W, landmarks[2 * idx + 1] * H}; };
    const Rgb col{iris.r, iris.g, iris.b};
    const float strength = landmarkWeight * iris.amount;
    for (int eye = 0; eye < 2; ++eye) {
        const auto [cx, cy] = point(landmarks::kIrisCentre[eye]);
        float R = 0;
        for (int idx : landmarks::kIrisRim[eye]) {
            const auto [rx, ry] = point(idx);
            R += std::hypot(rx - cx, ry - cy);
        }
        // Mean distance from centre to rim, which relies on four rim points per eye.
        R /= 4;
        const auto &contour = landmarks::kEyeContour[eye];
        const auto [ax, ay] = point(contour[0]);
        const auto [bx, by] = point(contour[8]);
        const float eyeWidth = std::hypot(bx - ax, by - ay);
        // The negated comparisons also reject NaN, which a plain less-than test would let through.
        if (!(R >= 2) || !(eyeWidth >= 8))
            continue;
        float px[16], py[16];
        for (int k = 0; k < 16; ++k)
            std::tie(px[k], py[k]) = point(contour[k]);
        // For an eye 100 pixels wide, the tint is zero up to 0.5 pixels from the lid outline and
        // full from 2.8.
        const float lidFrom = 0.005f * eyeWidth, lidTo = 0.028f * eyeWidth;
        const float eyeSeed = 31.f * static_cast<float>(eye);
        auto shade = [&](int x, int y, Rgb &c) {
            const float Px = static_cast<float>(x) + 0.5f, Py = static_cast<float>(y) + 0.5f;
            const float dx = Px - cx, dy = Py - cy;
            const float e = std::sqrt(dx * dx + dy * dy) / R;
            if (e >= 1.05f)
                return false;
            bool inside = false;
            float f2 = 0;
            for (int k = 0; k < 16; ++k) {
                const int j = (k + 1) % 16;
                const float Ax = px[k], Ay = py[k], Bx = px[j], By = py[j];
                // Even-odd test: each edge crossed to the right of the pixel flips the result. The
                // first condition rules out level edges, so the division is never by zero.
                if ((Py < Ay) != (Py < By) && Px < Ax + (Bx - Ax) * (Py - Ay) / (By - Ay))
                    inside = !inside;
                const float ex = Bx - Ax, ey = By - Ay;
                // The lower bound keeps two coinciding outline points from dividing by zero.
                const float len2 = std::max(ex * ex + ey * ey, 0.000001f);
                const float t = clamp01(((Px - Ax) * ex + (Py - Ay) * ey) / len2);
                const float qx = Ax + t * ex - Px, qy = Ay + t * ey - Py;
                const float d2 = qx * qx + qy * qy;
                if (k == 0 || d2 < f2)
                    f2 = d2;
            }
            if (!inside)
                return false;
            const float lid = smoothstep(lidFrom, lidTo, std::sqrt(f2));
            const float ring = (1 - smoothstep(0.9f, 1.05f, e)) * lid;
            if (ring == 0)
                return false;
            // Zero inside 0.3 of the radius, so the pupil keeps its own colour.
            const float pupil = smoothstep(0.3f, 0.45f, e);
            const float L = Luma(c.r, c.g, c.b);
            const float glint = smoothstep(0.5f, 0.75f, L); // 1 on highlights
            // Offsets measured along the eye direction, so the streaks turn with the head.
            const float along = dx * g.dirX + dy * g.dirY, across = dx * g.dirY - dy * g.dirX;
            const float sector = std::floor(std::atan2(across, along) * 9);
            const float n = Hash((sector + eyeSeed) * 12.9898f);
            // Follows the pixel's own brightness: L = 0.4 gives 0.81 before the streak noise, and
            // the rim darkens to 55 percent of that.
            const float s = (1 - 0.45f * smoothstep(0.72f, 1.f, e)) * (1.4f * L + 0.25f) * (0.93f + 0.14f * n);
            MoveToward(c, {s * col.r, s * col.g, s * col.b}, (1 - glint) * pupil * ring * strength * 0.85f);
            return true;
        };
        // Box in chroma blocks with exclusive ends, slightly wider than the 1.05 cut-off. With cx
        // = 100 and R = 12 it runs from 43 to 57, covering pixels 86 to 113.
        const int c0 = std::max(TruncToInt(cx - 1.1f * R), 0) / 2;
        const int c1 = std::min(TruncToInt(cx + 1.1f * R) + 2, planes.width) / 2;
        const int r0 = std::max(TruncToInt(cy - 1.1f * R), 0) / 2;
        const int r1 = std::min(TruncToInt(cy + 1.1f * R) + 2, planes.height) / 2;
        if (c1 > c0 && r1 > r0)
            CompositeBlocks(planes, c0, r0, c1, r1, shade);
    }
}

} // namespace fx
