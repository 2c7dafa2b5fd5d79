#pragma once
// The face-landmark model the mesh worker evaluates: "image" [1, 3, 256, 256] in, "points" and "score" out.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fx {

class FaceMeshModel {
public:
    virtual ~FaceMeshModel() = default;
    // input holds kMeshInputSize floats. False when the evaluation failed or an output is missing or
    // too short; on success points holds at least 1434 values.
    virtual bool Evaluate(const std::vector<float> &input, std::vector<float> &points, float &score) = 0;
};

// Called on the mesh worker; null means the model could not be loaded.
using FaceMeshModelFactory = std::function<std::unique_ptr<FaceMeshModel>()>;

// "face_mesh.onnx" in the folder of the running program.
std::string DefaultFaceMeshModelPath();
// Reads an ONNX file with OpenCV's DNN module, evaluated on the CPU by the calling thread alone.
std::unique_ptr<FaceMeshModel> LoadOnnxFaceMeshModel(const std::string &path);

} // namespace fx
