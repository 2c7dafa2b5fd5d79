#pragma once
// The face detector behind FaceDetectorRunner: anything that takes an 8-bit grey picture and returns
// face rectangles in whole pixels.
#include "FaceBox.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fx {

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

class FaceDetector {
public:
    virtual ~FaceDetector() = default;
    // grey holds width x height bytes, rows packed. No value means the detection failed.
    virtual std::optional<std::vector<PixelRect>> Detect(const std::uint8_t *grey, int width, int height) = 0;
};

// Called on the detection worker; an empty result means no detector exists on this machine.
using FaceDetectorFactory = std::function<std::unique_ptr<FaceDetector>()>;

} // namespace fx
