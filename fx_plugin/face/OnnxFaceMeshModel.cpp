/*
 * Runs a face mesh network from an ONNX file through OpenCV's DNN module on the CPU.
 * LoadOnnxFaceMeshModel reads the file and moves the network into the model class, whose Evaluate
 * turns a flat float input into points and a score. OpenCV exceptions end inside both functions,
 * so callers learn of a failure from a null model or a false result.
 */
#include "face/FaceMesh.h"
#include "face/FaceMeshModel.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <climits>
#include <unistd.h>

namespace fx {
namespace {

class OnnxFaceMeshModel final : public FaceMeshModel {
public:
    explicit OnnxFaceMeshModel(cv::dnn::Net &&net) : _net(std::move(net)) {}

    bool Evaluate(const std::vector<float> &input, std::vector<float> &points, float &score) override
    {
        if (input.size() < static_cast<std::size_t>(kMeshInputSize))
            return false;
        try {
            const int shape[] = {1, 3, kMeshInputSide, kMeshInputSide};
            // The Mat borrows the input's memory without copying it, and checks no length itself;
            // its constructor wants a non-const pointer, hence the cast.
            const cv::Mat blob(4, shape, CV_32F, const_cast<float *>(input.data()));
            _net.setInput(blob, "image");
            std::vector<cv::Mat> outs;
            _net.forward(outs, std::vector<cv::String>{"points", "score"});
            if (outs.size() != 2 || outs[0].type() != CV_32F || outs[1].type() != CV_32F)
                return false;
            // total() counts elements whatever the shape, but reading them as one flat run needs
            // continuous storage, so a matrix with gaps is cloned.
            const cv::Mat p = outs[0].isContinuous() ? outs[0] : outs[0].clone();
            const cv::Mat s = outs[1].isContinuous() ? outs[1] : outs[1].clone();
            if (p.total() < static_cast<std::size_t>(kMeshPointValues) || s.total() < 1)
                return false;
            const float *pv = p.ptr<float>();
            points.assign(pv, pv + p.total());
            score = s.ptr<float>()[0];
            return true;
        } catch (const cv::Exception &) {
            return false;
        }
    }

private:
    cv::dnn::Net _net;
};

} // namespace

std::string DefaultFaceMeshModelPath()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink writes no terminating zero, so the returned length bounds the string. /opt/app/host
    // gives /opt/app/face_mesh.onnx; a failed read leaves the bare file name, relative to the
    // working directory.
    std::string exe = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    const auto cut = exe.find_last_of("/\\");
    return (cut == std::string::npos ? std::string() : exe.substr(0, cut + 1)) + "face_mesh.onnx";
}

std::unique_ptr<FaceMeshModel> LoadOnnxFaceMeshModel(const std::string &path)
{
    try {
        cv::dnn::Net net = cv::dnn::readNetFromONNX(path);
        if (net.empty())
            return nullptr;
        net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        return std::make_unique<OnnxFaceMeshModel>(std::move(net));
    } catch (const cv::Exception &) {
        return nullptr;
    }
}

} // namespace fx
