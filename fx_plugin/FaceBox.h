#pragma once
// One detected face: top-left corner and size as fractions of the picture's width and height.

namespace fx {

struct FaceBox
{
    float x = 0.f;
    float y = 0.f;
    float w = 0.f;
    float h = 0.f;
};

} // namespace fx
