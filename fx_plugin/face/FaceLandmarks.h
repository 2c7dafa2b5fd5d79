#pragma once
// The 478 face landmarks: index groups shared by the mesh tracker and the make-up passes.
#include <array>

namespace fx::landmarks {

inline constexpr int kPointCount = 478;
inline constexpr int kValueCount = 2 * kPointCount; // normalised (x, y) pairs
inline constexpr int kFacePointCount = 468;         // 0..467: the face without the irises

// Outer corner, upper lid, inner corner (9th), lower lid: a closed polygon in this order.
inline constexpr std::array<int, 16> kEyeContour[2] = {
    {33, 246, 161, 160, 159, 158, 157, 173, 133, 155, 154, 153, 145, 144, 163, 7},
    {263, 466, 388, 387, 386, 385, 384, 398, 362, 382, 381, 380, 374, 373, 390, 249},
};
inline constexpr int kIrisCentre[2] = {468, 473};
inline constexpr std::array<int, 4> kIrisRim[2] = {{469, 470, 471, 472}, {474, 475, 476, 477}};
inline constexpr int kAngleFrom = 33;
inline constexpr int kAngleTo = 263;
// Upper and lower edge of each brow.
inline constexpr int kBrowEdges[2][2] = {{105, 52}, {334, 282}};

} // namespace fx::landmarks
