#pragma once
// Shared fixtures of the face tests: I420 frames, a synthetic face built from the canonical mesh, the
// generated stand-in model and the artefact folder.
#include "Color.h"
#include "Settings.h"
#include "SpriteStore.h"
#include "face/FaceLandmarks.h"
#include "face/MeshTables.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace facetest {

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> y, u, v;

    Frame(int w, int h, uint8_t Y = 128, uint8_t U = 128, uint8_t V = 128)
        : width(w), height(h), y(static_cast<size_t>(w) * h, Y),
          u(static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2), U), v(u.size(), V)
    {
    }
    int cw() const { return (width + 1) / 2; }
    fx::I420Planes planes() { return {y.data(), width, u.data(), cw(), v.data(), cw(), width, height}; }
    uint8_t Y(int x, int yy) const { return y[static_cast<size_t>(yy) * width + x]; }
    uint8_t U(int cx, int cy) const { return u[static_cast<size_t>(cy) * cw() + cx]; }
    uint8_t V(int cx, int cy) const { return v[static_cast<size_t>(cy) * cw() + cx]; }
    bool operator==(const Frame &o) const { return y == o.y && u == o.u && v == o.v; }

    // From a BGR picture, with the plug-in's colour conventions.
    static Frame FromBgr(const cv::Mat &bgr)
    {
        Frame f(bgr.cols, bgr.rows);
        for (int r = 0; r < bgr.rows; ++r)
            for (int c = 0; c < bgr.cols; ++c) {
                const cv::Vec3b p = bgr.at<cv::Vec3b>(r, c);
                f.y[static_cast<size_t>(r) * f.width + c] = fx::WriteSample(fx::RgbToY(p[2] / 255.f, p[1] / 255.f, p[0] / 255.f));
            }
        for (int cy = 0; cy < (bgr.rows + 1) / 2; ++cy)
            for (int cx = 0; cx < f.cw(); ++cx) {
                float R = 0, G = 0, B = 0;
                int n = 0;
                for (int k = 0; k < 4; ++k) {
                    const int x = 2 * cx + (k & 1), yy = 2 * cy + (k >> 1);
                    if (x >= bgr.cols || yy >= bgr.rows)
                        continue;
                    const cv::Vec3b p = bgr.at<cv::Vec3b>(yy, x);
                    R += p[2] / 255.f, G += p[1] / 255.f, B += p[0] / 255.f, ++n;
                }
                f.u[static_cast<size_t>(cy) * f.cw() + cx] = fx::WriteSample(fx::RgbToU(R / n, G / n, B / n));
                f.v[static_cast<size_t>(cy) * f.cw() + cx] = fx::WriteSample(fx::RgbToV(R / n, G / n, B / n));
            }
        return f;
    }

    cv::Mat ToBgr() const
    {
        cv::Mat out(height, width, CV_8UC3);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                const fx::Rgb p = fx::YuvToRgb(Y(c, r), U(c / 2, r / 2), V(c / 2, r / 2));
                out.at<cv::Vec3b>(r, c) = {fx::WriteSample(fx::clamp01(p.b) * 255), fx::WriteSample(fx::clamp01(p.g) * 255),
                                           fx::WriteSample(fx::clamp01(p.r) * 255)};
            }
        return out;
    }
};

// The canonical mesh laid flat into the frame: landmark k at (ox + u * sx, oy + v * sy) pixels, irises
// at the eye centres with the given radius. uv(x, y) of a face pixel is then ((x - ox) / sx, (y - oy) / sy).
inline std::vector<float> FlatFace(int W, int H, float ox, float oy, float sx, float sy, float irisRadius = 0)
{
    std::vector<float> lm(fx::landmarks::kValueCount);
    for (int k = 0; k < fx::mesh::kVertexCount; ++k) {
        lm[2 * k] = (ox + fx::mesh::kTexCoords[k][0] * sx) / W;
        lm[2 * k + 1] = (oy + fx::mesh::kTexCoords[k][1] * sy) / H;
    }
    for (int e = 0; e < 2; ++e) {
        float cx = 0, cy = 0;
        for (int idx : fx::landmarks::kEyeContour[e])
            cx += lm[2 * idx] * W / 16, cy += lm[2 * idx + 1] * H / 16;
        const float r = irisRadius;
        const float pts[5][2] = {{cx, cy}, {cx + r, cy}, {cx, cy - r}, {cx - r, cy}, {cx, cy + r}};
        const int base = fx::landmarks::kIrisCentre[e];
        for (int k = 0; k < 5; ++k) {
            lm[2 * (base + k)] = pts[k][0] / W;
            lm[2 * (base + k) + 1] = pts[k][1] / H;
        }
    }
    return lm;
}

inline std::string SourceDir() { return ZOMLY_SOURCE_DIR; }

inline std::string ArtifactDir()
{
    const std::string dir = std::string(ZOMLY_BINARY_DIR) + "/artifacts";
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string PortraitPath() { return "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg"; }

// Builds the stand-in landmark model with python3-onnx; empty on failure.
inline std::string BuildTestModel(const std::string &file, const std::string &outputNames = "")
{
    const std::string dir = std::string(ZOMLY_BINARY_DIR) + "/test-models";
    std::filesystem::create_directories(dir);
    const std::string out = dir + "/" + file;
    const std::string cmd = "/usr/bin/python3 '" + SourceDir() + "/tests/fx_plugin/make_face_mesh_model.py' '" +
                            SourceDir() + "/fx_plugin/face/tools/canonical_face_mesh.pbtxt' '" + out + "' " + outputNames;
    return std::system(cmd.c_str()) == 0 ? out : std::string();
}

// The stand-in model with the real model's names, built once per test binary.
inline std::string TestModelPath()
{
    static const std::string path = BuildTestModel("face_mesh.onnx");
    return path;
}

// The application's make-up texture, as the look bridge sends it.
inline bool LoadMakeupTexture(fx::SpriteStore &store)
{
    // Appended rather than added: GCC 12 takes string + literal, inlined here, for an overflow.
    std::string path = SourceDir();
    path += "/app/assets/fx/makeup.png";
    cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (bgr.empty())
        return false;
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    store.SetMakeup(rgba.cols, rgba.rows, rgba.data, rgba.total() * 4);
    return store.HasMakeup();
}

// A look with every make-up part but the flush and the freckles, as the portrait pictures show it.
inline fx::Settings PortraitLook()
{
    fx::Settings look;
    look.parts[fx::kLip] = {0.72f, 0.12f, 0.22f, 0.8f};
    look.parts[fx::kBlush] = {0.95f, 0.45f, 0.5f, 0.6f};
    look.parts[fx::kShadow] = {0.45f, 0.3f, 0.5f, 0.6f};
    look.parts[fx::kLiner] = {0.08f, 0.05f, 0.05f, 0.8f};
    look.parts[fx::kLash] = {0.05f, 0.04f, 0.04f, 0.8f};
    look.parts[fx::kContour] = {0.55f, 0.4f, 0.32f, 0.5f};
    look.parts[fx::kHighlight] = {1.f, 0.95f, 0.85f, 0.5f};
    look.parts[fx::kIris] = {0.15f, 0.45f, 0.75f, 0.8f};
    look.parts[fx::kBrow] = {0.28f, 0.18f, 0.12f, 0.7f};
    look.gloss = 0.6f;
    return look;
}

// The product's landmark model, converted by the build; empty when the build had no model package.
inline std::string RealModelPath()
{
#ifdef ZOMLY_FACE_MESH_MODEL
    if (std::filesystem::exists(ZOMLY_FACE_MESH_MODEL))
        return ZOMLY_FACE_MESH_MODEL;
#endif
    return {};
}

} // namespace facetest
