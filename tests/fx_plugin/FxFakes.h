#pragma once
// A face detector that never finds a face, for processors whose detection the test does not look at.
#include <memory>
#include <optional>
#include <vector>

#include "face/FaceDetector.h"

namespace fxtest {

class NoFaces : public fx::FaceDetector
{
public:
    std::optional<std::vector<fx::PixelRect>> Detect(const std::uint8_t *, int, int) override
    {
        return std::vector<fx::PixelRect>{};
    }
};

} // namespace fxtest
