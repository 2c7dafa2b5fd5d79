#pragma once
// The face detector over OpenCV's cascade classifier, with a cascade file shipped by opencv-data.
#include "face/FaceDetector.h"

#include <string>

namespace fx {

// The cascade used when none is named: the LBP frontal face cascade, the fastest with good hits on
// ~320 px frames (bench/fx/FaceDetectBench.cpp).
std::string DefaultFaceCascadePath();

// Null when the cascade file is missing or unreadable: the runner is then unavailable.
std::unique_ptr<FaceDetector> CreateCascadeFaceDetector(const std::string &cascadePath = DefaultFaceCascadePath());

} // namespace fx
