/*
 * Compares a few entries of the texture coordinate and triangle tables with literal values, then
 * scans each whole table for what samples can't show: the extent of the coordinates and the use of
 * every vertex.
 */
#include "face/MeshTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace fx::mesh;

TEST(MeshTablesTest, TextureCoordinatesMatchTheCanonicalMesh)
{
    struct Row { int k; float u, v; } rows[] = {
        {0, 0.49998f, 0.65253f}, {1, 0.50003f, 0.54749f}, {2, 0.49997f, 0.60237f},
        {3, 0.48211f, 0.47198f}, {10, 0.50002f, 0.10705f}, {152, 0.49998f, 0.95445f},
    };
    for (const Row &r : rows) {
        EXPECT_FLOAT_EQ(kTexCoords[r.k][0], r.u) << r.k;
        EXPECT_FLOAT_EQ(kTexCoords[r.k][1], r.v) << r.k;
    }
    // The minima start at 1 and the maxima at 0, the far ends of the 0 to 1 range. The v limits
    // belong to points 10 and 152, sampled above.
    float umin = 1, umax = 0, vmin = 1, vmax = 0;
    for (const auto &uv : kTexCoords) {
        umin = std::min(umin, uv[0]), umax = std::max(umax, uv[0]);
        vmin = std::min(vmin, uv[1]), vmax = std::max(vmax, uv[1]);
    }
    EXPECT_FLOAT_EQ(umin, 0.00756f);
    EXPECT_FLOAT_EQ(umax, 0.99244f);
    EXPECT_FLOAT_EQ(vmin, 0.10705f);
    EXPECT_FLOAT_EQ(vmax, 0.95445f);
}

TEST(MeshTablesTest, TrianglesMatchTheCanonicalMeshAndUseEveryLandmark)
{
    const std::uint16_t first[][3] = {{173, 155, 133}, {246, 33, 7}, {382, 398, 362}, {263, 466, 249}, {308, 415, 324}, {78, 95, 191}};
    const std::uint16_t last[][3] = {{88, 80, 95}, {415, 310, 324}, {191, 95, 80}};
    for (int t = 0; t < 6; ++t)
        EXPECT_TRUE(std::equal(first[t], first[t] + 3, kTriangles[t])) << t;
    for (int t = 0; t < 3; ++t)
        EXPECT_TRUE(std::equal(last[t], last[t] + 3, kTriangles[kTriangleCount - 3 + t])) << t;
    std::set<int> used;
    for (const auto &tri : kTriangles)
        for (int k = 0; k < 3; ++k) {
            ASSERT_LT(tri[k], kVertexCount);
            used.insert(tri[k]);
        }
    // Each index is below kVertexCount, so a set of that size must hold all of them; an unused
    // vertex would make it smaller.
    EXPECT_EQ(used.size(), static_cast<size_t>(kVertexCount));
}
