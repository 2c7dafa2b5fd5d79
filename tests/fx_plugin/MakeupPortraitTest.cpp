// Make-up and brows on a real portrait, written as before/after pictures to <build>/artifacts for a person
// to look at. The landmarks come from the cascade's face box and eyes, with the canonical mesh fitted to them.
#include "FaceTestSupport.h"
#include "RenderFrame.h"
#include "face/CascadeFaceDetector.h"
#include "face/Makeup.h"

#include <gtest/gtest.h>

#include <opencv2/objdetect.hpp>

using namespace fx;
using facetest::Frame;

namespace {

// The canonical mesh placed on the portrait: eye centres on the detected eyes, chin on the box's bottom.
std::vector<float> FitLandmarks(const cv::Mat &grey, const cv::Rect &face)
{
    cv::CascadeClassifier eyes("/usr/share/opencv4/haarcascades/haarcascade_eye_tree_eyeglasses.xml");
    std::vector<cv::Rect> found;
    const cv::Rect upper(face.x, face.y, face.width, face.height / 2);
    eyes.detectMultiScale(grey(upper), found, 1.05, 2, 0, cv::Size(face.width / 8, face.width / 8));
    // The largest eye in each half of the face.
    const cv::Rect *side[2] = {nullptr, nullptr};
    for (const cv::Rect &f : found) {
        const int half = f.x + f.width / 2 < upper.width / 2 ? 0 : 1;
        if (!side[half] || f.area() > side[half]->area())
            side[half] = &f;
    }
    if (!side[0] && !side[1])
        return {};
    // Glasses often hide one eye from the cascade: mirror the other across the face box.
    cv::Point2f e[2];
    for (int k = 0; k < 2; ++k)
        if (side[k])
            e[k] = {upper.x + side[k]->x + side[k]->width / 2.f, upper.y + side[k]->y + side[k]->height / 2.f};
    for (int k = 0; k < 2; ++k)
        if (!side[k])
            e[k] = {2 * (face.x + face.width / 2.f) - e[1 - k].x, e[1 - k].y};
    cv::Point2f c[2];
    for (int k = 0; k < 2; ++k) {
        for (int idx : landmarks::kEyeContour[k])
            c[k] += cv::Point2f(mesh::kTexCoords[idx][0], mesh::kTexCoords[idx][1]) / 16.f;
    }
    const float sx = (e[1].x - e[0].x) / (c[1].x - c[0].x);
    const float eyeV = (c[0].y + c[1].y) / 2, eyeY = (e[0].y + e[1].y) / 2;
    const float sy = (face.y + face.height * 1.08f - eyeY) / (mesh::kTexCoords[152][1] - eyeV);
    const float midU = (c[0].x + c[1].x) / 2, midX = (e[0].x + e[1].x) / 2;
    const float W = static_cast<float>(grey.cols), H = static_cast<float>(grey.rows);
    std::vector<float> lm(landmarks::kValueCount);
    for (int k = 0; k < mesh::kVertexCount; ++k) {
        lm[2 * k] = (midX + (mesh::kTexCoords[k][0] - midU) * sx) / W;
        lm[2 * k + 1] = (eyeY + (mesh::kTexCoords[k][1] - eyeV) * sy) / H;
    }
    for (int k = 0; k < 2; ++k) {
        const int idx = k == 0 ? 0 : 1;
        float cx = 0, cy = 0;
        for (int p : landmarks::kEyeContour[idx])
            cx += lm[2 * p] * W / 16, cy += lm[2 * p + 1] * H / 16;
        const float r = 0.2f * (c[1].x - c[0].x) * sx * 0.37f;
        const float pts[5][2] = {{cx, cy}, {cx + r, cy}, {cx, cy - r}, {cx - r, cy}, {cx, cy + r}};
        for (int j = 0; j < 5; ++j) {
            lm[2 * (landmarks::kIrisCentre[idx] + j)] = pts[j][0] / W;
            lm[2 * (landmarks::kIrisCentre[idx] + j) + 1] = pts[j][1] / H;
        }
    }
    return lm;
}

void Render(SpriteStore &store, Frame &f, const Settings &s, const std::vector<float> &lm)
{
    RenderFrame(store, f.y.data(), f.width, f.u.data(), f.cw(), f.v.data(), f.cw(), f.width, f.height, s, {}, 0, 0,
                false, false, lm, 1);
}

} // namespace

TEST(MakeupPortraitTest, MakeupAndBrowsOnARealPortrait)
{
    const cv::Mat bgr = cv::imread(facetest::PortraitPath());
    ASSERT_FALSE(bgr.empty());
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    auto detector = CreateCascadeFaceDetector();
    ASSERT_TRUE(detector);
    const auto faces = detector->Detect(grey.data, grey.cols, grey.rows);
    ASSERT_TRUE(faces && !faces->empty());
    const PixelRect r = faces->front();
    const std::vector<float> lm = FitLandmarks(grey, {r.x, r.y, r.width, r.height});
    ASSERT_EQ(lm.size(), 956u) << "the eyes were not found";

    SpriteStore store;
    ASSERT_TRUE(facetest::LoadMakeupTexture(store));
    const Frame before = Frame::FromBgr(bgr);
    const std::string dir = facetest::ArtifactDir();
    cv::imwrite(dir + "/portrait_before.png", before.ToBgr());

    const Settings look = facetest::PortraitLook();
    Frame made = before;
    Render(store, made, look, lm);
    cv::imwrite(dir + "/portrait_makeup.png", made.ToBgr());
    const auto box = ComputeMakeupBox(lm, before.width, before.height);
    ASSERT_TRUE(box);
    const cv::Rect faceRect(box->x0, box->y0, box->width(), box->height());
    {
        // The face before and after side by side, and the fitted mesh's landmarks.
        cv::Mat pair;
        cv::hconcat(before.ToBgr()(faceRect), made.ToBgr()(faceRect), pair);
        cv::resize(pair, pair, cv::Size(), 2, 2, cv::INTER_CUBIC);
        cv::imwrite(dir + "/portrait_compare.png", pair);
        cv::Mat dots = before.ToBgr();
        for (int k = 0; k < landmarks::kPointCount; ++k)
            cv::circle(dots, {static_cast<int>(lm[2 * k] * before.width), static_cast<int>(lm[2 * k + 1] * before.height)}, 1,
                       k >= 468 ? cv::Scalar(255, 0, 0) : cv::Scalar(0, 255, 0), -1);
        cv::imwrite(dir + "/portrait_landmarks.png", dots(faceRect));
    }

    // Lips redder, and nothing changed outside the face box.
    // The lower lip's middle: between landmarks 14 (its inner edge) and 17 (its outer edge).
    const int mx = static_cast<int>((lm[2 * 14] + lm[2 * 17]) / 2 * before.width);
    const int my = static_cast<int>((lm[2 * 14 + 1] + lm[2 * 17 + 1]) / 2 * before.height);
    EXPECT_GT(made.V(mx / 2, my / 2), before.V(mx / 2, my / 2) + 4);
    for (int y = 0; y < before.height; y += 3)
        for (int x = 0; x < before.width; x += 3)
            if (x < box->x0 - 1 || x > box->x1 || y < box->y0 - 1 || y > box->y1) {
                ASSERT_EQ(made.Y(x, y), before.Y(x, y)) << x << "," << y;
            }

    cv::Mat shapes = before.ToBgr()(faceRect).clone();
    for (int shape = 0; shape < 4; ++shape) {
        Settings brows;
        brows.parts[kBrow] = {0.22f, 0.14f, 0.1f, 0.9f};
        brows.browShape = shape;
        Frame f = before;
        Render(store, f, brows, lm);
        cv::imwrite(dir + "/portrait_brow_" + std::to_string(shape) + ".png", f.ToBgr());
        cv::hconcat(shapes, f.ToBgr()(faceRect), shapes);
        EXPECT_FALSE(f == before);
    }
    // Before, then the natural, straight, arched and thick brows.
    cv::imwrite(dir + "/portrait_brows.png", shapes);
}
