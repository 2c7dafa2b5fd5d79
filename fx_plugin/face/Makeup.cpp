#include "face/Makeup.h"

#include "MakeupHook.h"
#include "RowBands.h"
#include "face/BrowIris.h"
#include "face/FaceLandmarks.h"
#include "face/MeshTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace fx {

float SoftLight(float base, float blend)
{
    if (blend < 0.5f)
        return base - (1 - 2 * blend) * base * (1 - base);
    return base + (2 * blend - 1) * (std::sqrt(base) - base);
}

std::optional<MakeupBox> ComputeMakeupBox(std::span<const float> landmarks, int width, int height)
{
    if (landmarks.size() < static_cast<size_t>(landmarks::kValueCount) || width <= 0 || height <= 0)
        return std::nullopt;
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int k = 0; k < landmarks::kFacePointCount; ++k) {
        const float x = landmarks[2 * k] * static_cast<float>(width);
        const float y = landmarks[2 * k + 1] * static_cast<float>(height);
        if (!std::isfinite(x) || !std::isfinite(y))
            return std::nullopt;
        minX = k ? std::min(minX, x) : x;
        maxX = k ? std::max(maxX, x) : x;
        minY = k ? std::min(minY, y) : y;
        maxY = k ? std::max(maxY, y) : y;
    }
    // Clamped as floats first so that far-off landmarks never overflow an int.
    auto lower = [](float v, int limit) {
        const float f = std::clamp(std::floor(v) - 2, 0.f, static_cast<float>(limit));
        return static_cast<int>(f) & ~1;
    };
    auto upper = [](float v, int limit) {
        const float f = std::clamp(std::ceil(v) + 2, -2.f, static_cast<float>(limit) + 2);
        int e = static_cast<int>(f);
        e += e & 1;
        return std::min(e, limit);
    };
    MakeupBox box{lower(minX, width), lower(minY, height), upper(maxX, width), upper(maxY, height)};
    if (box.width() < 8 || box.height() < 8 || box.width() > width || box.height() > height)
        return std::nullopt;
    return box;
}

namespace {

struct Quadrants {
    bool topLeft = false, topRight = false, bottomLeft = false, bottomRight = false;
    bool any() const { return topLeft || topRight || bottomLeft || bottomRight; }
};

bool On(const Settings &s, int part)
{
    return s.parts[static_cast<size_t>(part)].amount > 0;
}

// Maps the mesh's texture coordinates into uvMap over the box rows [first, end); triangles facing against
// the majority are folded over at the silhouette and skipped.
void RasteriseRows(const std::vector<float> &px, const MakeupBox &box, bool front, float *uvMap, int first, int end)
{
    const int rowLo = box.y0 + first, rowHi = box.y0 + end - 1;
    const int boxW = box.width();
    for (int t = 0; t < mesh::kTriangleCount; ++t) {
        const int ia = mesh::kTriangles[t][0], ib = mesh::kTriangles[t][1], ic = mesh::kTriangles[t][2];
        const float Ax = px[2 * ia], Ay = px[2 * ia + 1], Bx = px[2 * ib], By = px[2 * ib + 1];
        const float Cx = px[2 * ic], Cy = px[2 * ic + 1];
        const float area = (Bx - Ax) * (Cy - Ay) - (By - Ay) * (Cx - Ax);
        if (area == 0 || (area > 0) != front)
            continue;
        const float lx = std::max(std::floor(std::min({Ax, Bx, Cx})), static_cast<float>(box.x0));
        const float hx = std::min(std::ceil(std::max({Ax, Bx, Cx})), static_cast<float>(box.x1 - 1));
        const float ly = std::max(std::floor(std::min({Ay, By, Cy})), static_cast<float>(rowLo));
        const float hy = std::min(std::ceil(std::max({Ay, By, Cy})), static_cast<float>(rowHi));
        if (lx > hx || ly > hy)
            continue;
        const float inv = 1.f / area;
        const float *ua = mesh::kTexCoords[ia], *ub = mesh::kTexCoords[ib], *uc = mesh::kTexCoords[ic];
        for (int y = static_cast<int>(ly); y <= static_cast<int>(hy); ++y) {
            const float Py = static_cast<float>(y) + 0.5f;
            float *row = uvMap + static_cast<size_t>(y - box.y0) * boxW * 2;
            for (int x = static_cast<int>(lx); x <= static_cast<int>(hx); ++x) {
                const float Px = static_cast<float>(x) + 0.5f;
                const float a = ((Bx - Px) * (Cy - Py) - (Cx - Px) * (By - Py)) * inv;
                const float b = ((Cx - Px) * (Ay - Py) - (Ax - Px) * (Cy - Py)) * inv;
                const float c = 1 - a - b;
                if (a >= -0.0001f && b >= -0.0001f && c >= -0.0001f) {
                    float *out = row + static_cast<size_t>(x - box.x0) * 2;
                    out[0] = a * ua[0] + b * ub[0] + c * uc[0];
                    out[1] = a * ua[1] + b * ub[1] + c * uc[1];
                }
            }
        }
    }
}

struct PlaneCopy {
    std::vector<uint8_t> y, u, v;
    I420Planes planes;

    void Take(const I420Planes &from)
    {
        const int cw = from.chromaWidth(), ch = from.chromaHeight();
        y.resize(static_cast<size_t>(from.width) * from.height);
        u.resize(static_cast<size_t>(cw) * ch);
        v.resize(u.size());
        for (int r = 0; r < from.height; ++r)
            std::memcpy(y.data() + static_cast<size_t>(r) * from.width, from.yRow(r), static_cast<size_t>(from.width));
        for (int r = 0; r < ch; ++r) {
            std::memcpy(u.data() + static_cast<size_t>(r) * cw, from.uRow(r), static_cast<size_t>(cw));
            std::memcpy(v.data() + static_cast<size_t>(r) * cw, from.vRow(r), static_cast<size_t>(cw));
        }
        planes = {y.data(), from.width, u.data(), cw, v.data(), cw, from.width, from.height};
    }
};

} // namespace

void DrawMakeup(SpriteStore &store, RenderScratch &scratch, const I420Planes &planes, const Settings &s,
                std::span<const float> landmarks, float w)
{
    const std::shared_ptr<const Core::Atlas> atlas = store.Makeup();
    if (!atlas || atlas->width < 4 || atlas->height < 4 ||
        atlas->rgb.size() < static_cast<size_t>(atlas->width) * atlas->height * 3)
        return;
    const int W = planes.width, H = planes.height;
    const std::optional<MakeupBox> found = ComputeMakeupBox(landmarks, W, H);
    if (!found)
        return;
    const MakeupBox box = *found;
    const int boxW = box.width(), boxH = box.height();

    scratch.uvMap.assign(static_cast<size_t>(boxW) * boxH * 2, -1.f);
    std::vector<float> px(2 * mesh::kVertexCount);
    for (int k = 0; k < mesh::kVertexCount; ++k) {
        px[2 * k] = landmarks[2 * k] * static_cast<float>(W);
        px[2 * k + 1] = landmarks[2 * k + 1] * static_cast<float>(H);
    }
    int positive = 0, negative = 0;
    for (const auto &tri : mesh::kTriangles) {
        const float Ax = px[2 * tri[0]], Ay = px[2 * tri[0] + 1];
        const float area = (px[2 * tri[1]] - Ax) * (px[2 * tri[2] + 1] - Ay) - (px[2 * tri[1] + 1] - Ay) * (px[2 * tri[2]] - Ax);
        positive += area > 0;
        negative += area < 0;
    }
    const bool front = positive > negative;
    float *uvMap = scratch.uvMap.data();
    ForEachRowChunk(boxH, 16, [&](int first, int end) { RasteriseRows(px, box, front, uvMap, first, end); });

    FaceGeometry g;
    float ex[2] = {0, 0}, ey[2] = {0, 0};
    for (int e = 0; e < 2; ++e) {
        for (int idx : landmarks::kEyeContour[e]) {
            ex[e] += px[2 * idx];
            ey[e] += px[2 * idx + 1];
        }
        ex[e] /= 16;
        ey[e] /= 16;
    }
    const int first = ex[1] < ex[0] ? 1 : 0;
    const float dx = ex[1 - first] - ex[first], dy = ey[1 - first] - ey[first];
    g.eyeDistance = std::max(std::hypot(dx, dy), 1.f);
    g.dirX = dx / g.eyeDistance;
    g.dirY = dy / g.eyeDistance;
    auto dist = [&](int a, int b) { return std::hypot(px[2 * a] - px[2 * b], px[2 * a + 1] - px[2 * b + 1]); };
    g.browSize = std::clamp(std::max(dist(landmarks::kBrowEdges[0][0], landmarks::kBrowEdges[0][1]),
                                     dist(landmarks::kBrowEdges[1][0], landmarks::kBrowEdges[1][1])) / 2,
                            0.04f * g.eyeDistance, 0.12f * g.eyeDistance);
    const MakeupPart &browPart = s.parts[kBrow];
    const MakeupPart &frecklePart = s.parts[kFreckles];
    const MakeupPart &shadowPart = s.parts[kShadow];
    g.browTint = {clamp01(browPart.r * 2.2f), clamp01(browPart.g * 2.2f), clamp01(browPart.b * 2.2f)};
    g.freckleTint = {clamp01(frecklePart.r * 1.45f), clamp01(frecklePart.g * 1.45f), clamp01(frecklePart.b * 1.45f)};
    g.shadowLift = 1 - Luma(shadowPart.r, shadowPart.g, shadowPart.b);

    Quadrants q;
    q.topLeft = On(s, kLip) || On(s, kBlush) || On(s, kFlush) || s.gloss > 0;
    q.topRight = On(s, kShadow) || On(s, kLiner) || On(s, kLash);
    q.bottomLeft = On(s, kBrow);
    q.bottomRight = On(s, kContour) || On(s, kHighlight) || On(s, kFreckles);

    if (q.any()) {
        thread_local PlaneCopy before;
        if (q.bottomLeft) {
            before.Take(planes);
            g.before = &before.planes;
        }
        const BrowShape shape = BrowShapeOf(s.browShape);
        auto shade = [&](int x, int y, Rgb &c) {
            if (x < box.x0 || x >= box.x1 || y < box.y0 || y >= box.y1)
                return false;
            const float *uv = uvMap + (static_cast<size_t>(y - box.y0) * boxW + (x - box.x0)) * 2;
            if (!(uv[0] >= 0))
                return false;
            const Rgb zero{};
            const Rgb tl = q.topLeft ? SampleMakeupTexture(*atlas, uv[0], uv[1], 0, 0) : zero;
            const Rgb tr = q.topRight ? SampleMakeupTexture(*atlas, uv[0], uv[1], 0.5f, 0) : zero;
            const Rgb bl = q.bottomLeft ? SampleMakeupTexture(*atlas, uv[0], uv[1], 0, 0.5f) : zero;
            const Rgb br = q.bottomRight ? SampleMakeupTexture(*atlas, uv[0], uv[1], 0.5f, 0.5f) : zero;
            if (tl.r + tl.g + tl.b + tr.r + tr.g + tr.b + bl.r + bl.g + bl.b + br.r + br.g + br.b < 0.004f)
                return false;
            // A part whose mask is 0 here blends with weight 0: skipping it changes nothing.
            const bool contour = On(s, kContour) && br.r > 0, blush = On(s, kBlush) && tl.g > 0;
            const bool highlight = On(s, kHighlight) && br.g > 0, flush = On(s, kFlush) && tl.b > 0;
            const bool freckles = On(s, kFreckles) && br.b > 0;
            const float entryLuma = Luma(c.r, c.g, c.b);
            float k = w;
            if (contour || blush || highlight || flush || freckles) {
                const float Up = 0.5f - 0.1687f * c.r - 0.3313f * c.g + 0.5f * c.b;
                const float Vp = 0.5f + 0.5f * c.r - 0.4187f * c.g - 0.0813f * c.b;
                const float skin = smoothstep(0.505f, 0.545f, Vp) * (1 - smoothstep(0.665f, 0.705f, Vp)) *
                                   smoothstep(0.27f, 0.31f, Up) * (1 - smoothstep(0.5f, 0.54f, Up)) *
                                   smoothstep(0.06f, 0.18f, entryLuma);
                k = (0.25f + 0.75f * skin) * w;
            }
            auto hat = [&] { return Rgb{clamp01(c.r), clamp01(c.g), clamp01(c.b)}; };
            auto soft = [](const Rgb &base, const MakeupPart &p) {
                return Rgb{SoftLight(base.r, p.r), SoftLight(base.g, p.g), SoftLight(base.b, p.b)};
            };
            if (contour) {
                const MakeupPart &p = s.parts[kContour];
                const Rgb h = hat();
                MoveToward(c, {h.r * p.r * 1.35f, h.g * p.g * 1.35f, h.b * p.b * 1.35f}, std::min(br.r, 1.f) * p.amount * k);
            }
            if (blush) {
                const MakeupPart &p = s.parts[kBlush];
                const Rgb h = hat(), S = soft(h, p);
                MoveToward(c, {S.r + 0.35f * (p.r * h.r * 1.35f - S.r), S.g + 0.35f * (p.g * h.g * 1.35f - S.g),
                               S.b + 0.35f * (p.b * h.b * 1.35f - S.b)},
                           std::min(tl.g, 1.f) * p.amount * k);
            }
            if (highlight) {
                const MakeupPart &p = s.parts[kHighlight];
                const Rgb h = hat();
                const float hl = smoothstep(0.55f, 0.85f, Luma(h.r, h.g, h.b));
                MoveToward(c, {h.r + (1 - h.r) * p.r * 0.4f, h.g + (1 - h.g) * p.g * 0.4f, h.b + (1 - h.b) * p.b * 0.4f},
                           (1 - 0.7f * hl) * p.amount * std::min(br.g, 1.f) * k);
            }
            if (flush) {
                const MakeupPart &p = s.parts[kFlush];
                const Rgb h = hat(), S = soft(h, p);
                MoveToward(c, {S.r + 0.45f * (p.r * h.r * 1.4f - S.r), S.g + 0.45f * (p.g * h.g * 1.4f - S.g),
                               S.b + 0.45f * (p.b * h.b * 1.4f - S.b)},
                           p.amount * tl.b * k * 0.85f);
            }
            if (freckles) {
                const MakeupPart &p = s.parts[kFreckles];
                MoveToward(c, {c.r * g.freckleTint.r, c.g * g.freckleTint.g, c.b * g.freckleTint.b},
                           std::min(p.amount * 1.2f, 0.75f) * br.b * k);
            }
            if (On(s, kShadow) && tr.r > 0) {
                const MakeupPart &p = s.parts[kShadow];
                const Rgb h = hat(), S = soft(h, p);
                const float lift = g.shadowLift;
                MoveToward(c, {S.r + lift * (h.r * p.r * 1.2f - S.r), S.g + lift * (h.g * p.g * 1.2f - S.g),
                               S.b + lift * (h.b * p.b * 1.2f - S.b)},
                           p.amount * tr.r * w);
            }
            const bool lash = On(s, kLash) && tr.b > 0, liner = On(s, kLiner) && tr.g > 0;
            if (lash || liner) {
                const Rgb h = hat();
                const float lm = std::max(Luma(h.r, h.g, h.b), 0.02f);
                if (lash) {
                    const MakeupPart &p = s.parts[kLash];
                    const float f = 0.3f + 0.35f * lm;
                    MoveToward(c, {p.r * f, p.g * f, p.b * f}, std::min(p.amount * 1.3f, 1.f) * tr.b * w);
                }
                if (liner) {
                    const MakeupPart &p = s.parts[kLiner];
                    const float f = 0.92f + 0.12f * lm;
                    MoveToward(c, {p.r * f, p.g * f, p.b * f}, smoothstep(0.f, 0.4f, p.amount) * tr.g * w);
                }
            }
            if (q.bottomLeft && bl.r + bl.g + bl.b > 0)
                ShadeBrow(g, browPart, shape, x, y, c, bl.r, bl.g, bl.b, w);
            if (On(s, kLip) && tl.r > 0) {
                const MakeupPart &p = s.parts[kLip];
                const Rgb h = hat();
                const float pl = std::pow(std::max(Luma(h.r, h.g, h.b), 0.02f) / 0.55f, 0.8f);
                MoveToward(c, {clamp01(pl * p.r), clamp01(pl * p.g), clamp01(pl * p.b)}, p.amount * tl.r * w);
            }
            if (s.gloss > 0 && tl.r > 0) {
                const float add = smoothstep(0.45f, 0.8f, entryLuma) * 0.35f * tl.r * s.gloss * w;
                c.r += add;
                c.g += add;
                c.b += add;
            }
            return true;
        };
        const int c0 = box.x0 / 2, c1 = box.x1 / 2;
        const int r0 = box.y0 / 2, rows = boxH / 2;
        ForEachRowChunk(rows, 8, [&](int firstRow, int endRow) { CompositeBlocks(planes, c0, r0 + firstRow, c1, r0 + endRow, shade); });
    }

    if (On(s, kIris))
        DrawIrises(planes, g, s.parts[kIris], landmarks, w);
}

} // namespace fx
