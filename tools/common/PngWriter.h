// Writes 0xAARRGGBB pixels (the toolkit's bitmap layout) as an RGBA PNG file.
// Uncompressed deflate blocks keep it free of dependencies; the files are
// larger than they need to be, which does not matter for the pictures the
// tools write. [any thread]
#pragma once

#include <cstdint>
#include <string>

namespace KelvoTools {

// False when the file cannot be written or the size is not positive.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height);

}  // namespace KelvoTools
