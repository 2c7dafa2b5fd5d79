// Prints a hash of the planes RenderFrame leaves, case by case, on 1 and on 4 band threads: one line
// "name threads hash changed-bytes" each. Speed work on the pixel loops must keep every picture bit for bit, so the
// output of a build before a change and after it must be the same (diff them).
//   fx_picture_hashes [case-name-substring [threads]]
// One thread count alone suits instruction counting (callgrind), which then sees the whole pass.
#include "BenchLook.h"
#include "RenderFrame.h"
#include "RowBands.h"
#include "face/FaceLandmarks.h"
#include "face/MeshTables.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Renders a fixed list of synthetic pictures and prints one hash for each case and thread count.
// The frames come from fixed formulas or seeded generators, so a difference between two outputs
// comes from the rendering and not from the input. A case carries a function that makes its frame
// together with the arguments for RenderFrame; main calls that function anew for each run, keeps a
// copy, renders in place, then hashes and compares the whole buffers. Strides may exceed the
// widths, and chroma sizes round up for odd dimensions.
struct HashFrame
{
    int w, h, yStride, cStride;
    std::vector<uint8_t> y, u, v;
    int cw() const { return (w + 1) / 2; }
    int ch() const { return (h + 1) / 2; }
};

// Padding bytes are filled too: they must come out as they went in.
HashFrame blankFrame(int w, int h, int yPad, int cPad)
{
    // The paddings widen the strides only, not the picture: width 641 with paddings 13 and 7 gives
    // a luma stride of 654 and a chroma stride of 321 + 7 = 328.
    HashFrame f{w, h, w + yPad, (w + 1) / 2 + cPad, {}, {}, {}};
    f.y.assign(size_t(f.yStride) * h, 7);
    f.u.assign(size_t(f.cStride) * f.ch(), 9);
    f.v.assign(f.u.size(), 11);
    return f;
}

// Noisy luma over the whole range, chroma skin-toned on about half the blocks.
HashFrame randomFrame(int w, int h, uint32_t seed, int yPad = 0, int cPad = 0)
{
    HashFrame f = blankFrame(w, h, yPad, cPad);
    // The standard fixes this generator's sequence for a given seed. Taking remainders instead of
    // using a library distribution, whose results may differ between implementations, keeps the
    // pictures repeatable.
    std::mt19937 rng(seed);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            f.y[size_t(r) * f.yStride + c] = uint8_t(rng() % 256);
    for (int r = 0; r < f.ch(); ++r)
        for (int c = 0; c < f.cw(); ++c) {
            const size_t i = size_t(r) * f.cStride + c;
            // Both branches draw one number for each plane, in separate statements, so the order
            // of draws is fixed. Skin samples get u from 95 to 124 and v from 135 to 164.
            const bool skin = rng() % 2;
            f.u[i] = uint8_t(skin ? 95 + rng() % 30 : rng() % 256);
            f.v[i] = uint8_t(skin ? 135 + rng() % 30 : rng() % 256);
        }
    return f;
}

// A gradient with a little noise and a skin ellipse, as the camera benchmarks draw.
HashFrame cameraFrame(int w, int h)
{
    HashFrame f = blankFrame(w, h, 0, 0);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            f.y[size_t(r) * w + c] = uint8_t(60 + (c * 120) / w + ((r * 7 + c * 13) % 9));
    for (int r = 0; r < f.ch(); ++r)
        for (int c = 0; c < f.cw(); ++c) {
            // Distances are divided by the half-axes, so the ellipse's edge is at 1. A 640 x 360
            // chroma plane gives half-axes of 192 and 144 samples.
            const float dx = (c - f.cw() / 2.f) / (f.cw() * 0.3f), dy = (r - f.ch() / 2.f) / (f.ch() * 0.4f);
            const bool skin = dx * dx + dy * dy < 1.f;
            f.u[size_t(r) * f.cStride + c] = skin ? 110 : 128;
            f.v[size_t(r) * f.cStride + c] = skin ? 152 : 128;
        }
    return f;
}

// Landmarks of the canonical mesh laid flat at (ox, oy) with size (sx, sy), turned by `turn` radians
// about its centre; irises of radius 0.03 sx at the eye centres.
std::vector<float> flatFace(int W, int H, float ox, float oy, float sx, float sy, float turn)
{
    std::vector<float> px(fx::landmarks::kValueCount);
    const float cx = ox + sx / 2, cy = oy + sy / 2, cs = std::cos(turn), sn = std::sin(turn);
    // The turn is done in pixels and the division by W and H comes after it; turning the divided
    // coordinates would distort the face in a frame that is not square.
    auto place = [&](int k, float x, float y) {
        const float dx = x - cx, dy = y - cy;
        px[2 * k] = (cx + dx * cs - dy * sn) / W;
        px[2 * k + 1] = (cy + dx * sn + dy * cs) / H;
    };
    for (int k = 0; k < fx::mesh::kVertexCount; ++k)
        place(k, ox + fx::mesh::kTexCoords[k][0] * sx, oy + fx::mesh::kTexCoords[k][1] * sy);
    for (int e = 0; e < 2; ++e) {
        float ex = 0, ey = 0;
        // Each contour point adds a sixteenth, so the sum is the eye's mean position only while a
        // contour has sixteen indices.
        for (int idx : fx::landmarks::kEyeContour[e])
            ex += (ox + fx::mesh::kTexCoords[idx][0] * sx) / 16, ey += (oy + fx::mesh::kTexCoords[idx][1] * sy) / 16;
        const float r = 0.03f * sx;
        // These points are laid out unturned around the unturned eye centre; place then turns them
        // together with the rest of the face.
        const float pts[5][2] = {{ex, ey}, {ex + r, ey}, {ex, ey - r}, {ex - r, ey}, {ex, ey + r}};
        for (int k = 0; k < 5; ++k)
            place(fx::landmarks::kIrisCentre[e] + k, pts[k][0], pts[k][1]);
    }
    return px;
}

fx::Settings allMakeup(uint32_t seed, int browShape, float gloss)
{
    fx::Settings s;
    std::mt19937 rng(seed);
    // Both ends can occur: a remainder of 0 gives 0 and 999 gives exactly 1.
    auto unit = [&] { return float(rng() % 1000) / 999.f; };
    // A braced list is evaluated from left to right, so each value takes the same draw in every
    // build. The fourth value stays between 0.2 and 1.
    for (auto &p : s.parts)
        p = {unit(), unit(), unit(), 0.2f + 0.8f * unit()};
    s.browShape = browShape;
    s.gloss = gloss;
    return s;
}

fx::Settings beautyOnly(float smooth, float whiten, float sharpen)
{
    fx::Settings s;
    s.smooth = smooth;
    s.whiten = whiten;
    s.sharpen = sharpen;
    return s;
}

// One row of the test list. The rows are filled by position and leave out trailing fields, so a
// new field belongs at the end, with a default; inserting one earlier would shift the values of
// existing rows.
struct Case
{
    std::string name;
    // A function instead of a stored frame, so the large planes exist only while their case runs
    // and each thread count starts from the same bytes.
    std::function<HashFrame()> frame;
    fx::Settings settings;
    std::vector<fx::FaceBox> faces;
    float presence = 0, seconds = 0;
    bool slow1 = false, slow2 = false;
    std::vector<float> landmarks;
    float weight = 0;
};

// Takes the running hash as an argument, so several buffers can be chained into one value. Each
// byte is mixed in before the multiplication, which makes the order of the bytes matter; the
// unsigned product wraps by definition.
uint64_t fnv(uint64_t h, const std::vector<uint8_t> &bytes)
{
    for (uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

std::vector<Case> cases()
{
    std::vector<Case> out;
    const fx::Settings bench = benchfx::benchSettings();
    fx::Settings matrixOnly;
    matrixOnly.hasFilter = true;
    matrixOnly.matrix = {1.2f, -0.1f, 0.05f, 0, -12, 0.1f, 0.9f, 0.2f, 0, 20, -0.3f, 0.4f, 1.1f, 0, 3, 0, 0, 0, 1, 0};
    fx::Settings faceStickers;
    fx::StickerEntry hat;
    hat.img = "star";
    hat.x = 0.5f, hat.y = -0.2f, hat.s = 0.6f, hat.a = 0.8f;
    // Starts as a copy of hat, so both stickers share x, y and a; the next line replaces only the
    // image, animation, count and size.
    fx::StickerEntry rise = hat;
    rise.img = "heart", rise.anim = "rise", rise.n = 6, rise.s = 0.2f;
    faceStickers.stickers = {hat, rise};
    const std::vector<fx::FaceBox> twoFaces = {{0.2f, 0.15f, 0.25f, 0.4f}, {0.6f, 0.3f, 0.2f, 0.35f}};

    out.push_back({"bench720", [] { return cameraFrame(1280, 720); }, bench, {}, 0, 0.5f});
    out.push_back({"bench1080", [] { return cameraFrame(1920, 1080); }, bench, {}, 0, 1.3f});
    // Odd dimensions and padded rows together exercise the rounded-up chroma size and strides that
    // differ from the widths.
    out.push_back({"benchOddPadded", [] { return randomFrame(641, 363, 3, 13, 7); }, bench, {}, 0, 2.1f});
    out.push_back({"smooth", [] { return randomFrame(1280, 720, 4); }, beautyOnly(0.8f, 0, 0)});
    out.push_back({"smoothSlow1", [] { return randomFrame(1280, 720, 5); }, beautyOnly(0.5f, 0, 0), {}, 0, 0, true});
    out.push_back({"toneSlow2", [] { return randomFrame(1280, 720, 6); }, beautyOnly(0.9f, 0.7f, 0.6f), {}, 0, 0, true, true});
    out.push_back({"whiten", [] { return randomFrame(999, 555, 7); }, beautyOnly(0, 0.6f, 0)});
    out.push_back({"sharpen", [] { return randomFrame(999, 555, 8); }, beautyOnly(0, 0, 0.7f)});
    out.push_back({"matrix", [] { return randomFrame(1281, 721, 9, 3, 5); }, matrixOnly});
    out.push_back({"faceStickers", [] { return randomFrame(1280, 720, 10); }, faceStickers, twoFaces, 0.7f, 0.9f});

    // The part values, gloss, brow shape, planes and face position match those of the make-up
    // benchmark, so its picture is covered by a hash as well.
    fx::Settings benchMakeup;
    for (auto &p : benchMakeup.parts)
        p = {0.6f, 0.3f, 0.35f, 0.7f};
    benchMakeup.gloss = 0.5f;
    benchMakeup.browShape = 2;
    fx::Settings benchMakeupBeauty = benchMakeup;
    benchMakeupBeauty.smooth = 0.8f, benchMakeupBeauty.whiten = 0.5f, benchMakeupBeauty.sharpen = 0.4f;
    auto makeupFrame = [] {
        HashFrame f = blankFrame(1280, 720, 0, 0);
        for (int r = 0; r < 720; ++r)
            for (int c = 0; c < 1280; ++c)
                f.y[size_t(r) * 1280 + c] = uint8_t(120 + ((r * 7 + c * 3) & 31));
        std::fill(f.u.begin(), f.u.end(), 112);
        std::fill(f.v.begin(), f.v.end(), 150);
        return f;
    };
    const std::vector<float> benchFace = flatFace(1280, 720, 420, 80, 440, 600, 0);
    out.push_back({"makeupBench", makeupFrame, benchMakeup, {}, 0, 0, false, false, benchFace, 1});
    out.push_back({"makeupBeauty", makeupFrame, benchMakeupBeauty, {}, 0, 0, false, false, benchFace, 1});
    out.push_back({"makeupRandom", [] { return randomFrame(1280, 720, 12); }, allMakeup(12, 0, 0.3f), {}, 0, 0, false,
                   false, flatFace(1280, 720, 400, 60, 460, 620, 0), 0.7f});
    out.push_back({"makeupTurned", [] { return randomFrame(1280, 720, 13); }, allMakeup(13, 1, 0.8f), {}, 0, 0, false,
                   false, flatFace(1280, 720, 380, 70, 420, 580, 0.3f), 1});
    fx::Settings thickWithRest = allMakeup(14, 3, 0.5f);
    thickWithRest.hasFilter = true;
    thickWithRest.matrix = matrixOnly.matrix;
    thickWithRest.stickers = bench.stickers;
    thickWithRest.smooth = 0.4f;
    // Before its turn the face spans x from 500 to 920 in a frame 801 wide and starts at y = -120,
    // so landmarks fall beyond the right and top edges.
    out.push_back({"makeupOffFrame", [] { return randomFrame(801, 601, 14, 5, 3); }, thickWithRest, {}, 0, 1.7f, false,
                   false, flatFace(801, 601, 500, -120, 420, 560, -0.2f), 0.9f});
    fx::Settings fewParts;
    fewParts.parts[fx::kBrow] = {0.3f, 0.2f, 0.1f, 0.9f};
    fewParts.parts[fx::kContour] = {0.5f, 0.4f, 0.3f, 0.6f};
    fewParts.parts[fx::kIris] = {0.2f, 0.6f, 0.8f, 1};
    fewParts.browShape = 2;
    out.push_back({"makeupFewParts", [] { return randomFrame(1280, 720, 15); }, fewParts, {}, 0, 0, false, false,
                   flatFace(1280, 720, 300, 50, 500, 640, 0.1f), 1});
    // Spoils every 37th value. Even indices are x and become -3.5, while odd ones are y and become
    // 1e9; index 37, for instance, is the y of point 18. The x of point 470 then becomes NaN,
    // which fails every ordered comparison.
    std::vector<float> wild = flatFace(1280, 720, 420, 80, 440, 600, 0);
    for (size_t k = 0; k < wild.size(); k += 37)
        wild[k] = k % 2 ? 1e9f : -3.5f;
    wild[2 * 470] = std::numeric_limits<float>::quiet_NaN();
    out.push_back({"makeupWild", [] { return randomFrame(1280, 720, 16); }, allMakeup(16, 0, 1), {}, 0, 0, false, false,
                   wild, 1});
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string only = argc > 1 ? argv[1] : "";
    // Text that is not a number gives 0, which keeps both thread counts. A positive value keeps
    // only the equal entry of {1, 4}, so 2 would print nothing.
    const int onlyThreads = argc > 2 ? std::atoi(argv[2]) : 0;
    fx::SpriteStore store;
    // The cases refer to sprites by these names, so both are added before the first render.
    benchfx::addSprite(store, "heart", 64);
    benchfx::addSprite(store, "star", 48);
    const cv::Mat bgr = cv::imread((std::filesystem::path(ZOMLY_SOURCE_DIR) / "app/assets/fx/makeup.png").string(),
                                   cv::IMREAD_COLOR);
    if (bgr.empty()) {
        std::fprintf(stderr, "makeup.png missing\n");
        return 1;
    }
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    store.SetMakeup(rgba.cols, rgba.rows, rgba.data, rgba.total() * 4);

    for (const Case &c : cases()) {
        if (!only.empty() && c.name.find(only) == std::string::npos)
            continue;
        for (int threads : {1, 4}) {
            if (onlyThreads > 0 && threads != onlyThreads)
                continue;
            fx::SetRowBandThreads(threads);
            // Made again for each thread count, because the render below overwrites the planes.
            HashFrame f = c.frame();
            const HashFrame before = f;
            fx::RenderFrame(store, f.y.data(), f.yStride, f.u.data(), f.cStride, f.v.data(), f.cStride, f.w, f.h,
                            c.settings, c.faces, c.presence, c.seconds, c.slow1, c.slow2, c.landmarks, c.weight);
            // The planes are chained in the order y, u, v over their full buffers, so a stray
            // write into row padding changes the hash too.
            const uint64_t h = fnv(fnv(fnv(1469598103934665603ull, f.y), f.u), f.v);
            // How many bytes the look changed: a case that changes nothing checks nothing.
            size_t changed = 0;
            for (size_t i = 0; i < f.y.size(); ++i)
                changed += f.y[i] != before.y[i];
            // One loop serves both chroma planes because blankFrame gives v the size of u.
            for (size_t i = 0; i < f.u.size(); ++i)
                changed += (f.u[i] != before.u[i]) + (f.v[i] != before.v[i]);
            std::printf("%s %d %016llx %zu\n", c.name.c_str(), threads, static_cast<unsigned long long>(h), changed);
        }
    }
    fx::SetRowBandThreads(0);
    return 0;
}
