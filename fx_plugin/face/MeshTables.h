#pragma once
// The canonical face mesh: the texture space of the make-up texture and the triangles that map it onto
// the landmarks. Generated into MeshTables.cpp by tools/gen_mesh_tables.py.
#include <cstdint>

namespace fx::mesh {

inline constexpr int kVertexCount = 468;
inline constexpr int kTriangleCount = 898;

// (u, v) per landmark 0..467, v growing downwards.
extern const float kTexCoords[kVertexCount][2];
// Landmark indices, three per triangle.
extern const std::uint16_t kTriangles[kTriangleCount][3];

} // namespace fx::mesh
