#pragma once
// Geometry of the face mesh: the rotated square that the model sees, the crop into its input tensor,
// the mapping of its points back into the frame, and the smoothing between frames.
#include "Color.h"
#include "FaceBox.h"

#include <cstdint>
#include <vector>

namespace fx {

inline constexpr int kMeshInputSide = 256;
inline constexpr int kMeshInputSize = 3 * kMeshInputSide * kMeshInputSide; // 196,608
inline constexpr int kMeshPointValues = 1434;                               // 478 x (x, y, z)

// Centre and side in frame pixels; a positive rotation turns the square clockwise on screen.
struct FaceRoi {
    float centerX = 0, centerY = 0, size = 0, rotation = 0;
    bool valid() const { return size >= 8; }
};

struct EyeLine {
    float centerX = 0, centerY = 0, angle = 0, distance = 0;
};

// input receives kMeshInputSize floats: R, G, B planes of 256 x 256, values 0..1, black outside the frame.
void CropFaceTensor(const I420Planes &frame, const FaceRoi &roi, float *input);
// False when the score is not above 0, a point is not finite or the next region is too small.
bool MapLandmarks(const float *points, float score, const FaceRoi &roi, int width, int height,
                  std::vector<float> &landmarks, FaceRoi &nextRoi);
FaceRoi RoiFromFaceBox(const FaceBox &box, int width, int height);
// points: count (x, y) pairs in frame pixels.
FaceRoi RoiFromLandmarks(const float *points, int count, float rotation, float scale);
// Eye midpoint, angle and distance in (x, y / aspect) coordinates, the left-hand eye first.
EyeLine EyeCentres(const std::vector<float> &landmarks, float aspect);
void SmoothLandmarks(const std::vector<float> &previous, std::vector<float> &landmarks, float aspect);

} // namespace fx
