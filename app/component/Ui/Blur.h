#pragma once
// A picture blurred in place, shared by shadows and backdrops.
class QImage;

// A gaussian-like blur (three box passes) of Alpha8 and premultiplied ARGB pictures; others are converted
// to premultiplied ARGB first. Edges repeat their last pixel.
void blurImage(QImage &img, int radius);
