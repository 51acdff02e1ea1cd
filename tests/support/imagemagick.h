// Pictures as ImageMagick reads them, for tests that compare what the host drew or loaded with
// an independent reader of the same file.
#pragma once

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/win32.h"

namespace testing_support {

// A picture, row by row from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;  // as GetPixel gives them (0x00BBGGRR)
    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// What ImageMagick reads from an image file, through its binary PPM.
inline bool ReadWithImageMagick(const std::filesystem::path& file, Picture& picture) {
    std::string command = "convert '" + file.string() + "' -depth 8 ppm:-";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    std::string data;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) data.append(buffer, n);
    if (pclose(pipe) != 0) return false;
    std::istringstream in(data);
    std::string magic;
    int maxValue = 0;
    in >> magic >> picture.width >> picture.height >> maxValue;
    in.get();
    if (magic != "P6" || maxValue != 255 || picture.width <= 0 || picture.height <= 0) return false;
    const size_t count = static_cast<size_t>(picture.width) * picture.height;
    const size_t start = static_cast<size_t>(in.tellg());
    if (data.size() < start + count * 3) return false;
    picture.pixels.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(data.data() + start + i * 3);
        picture.pixels[i] = RGB(p[0], p[1], p[2]);
    }
    return true;
}

}  // namespace testing_support
