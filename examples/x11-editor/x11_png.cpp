// x11-editor: a small PNG encoder.  The image data is deflated with zlib when
// the build found it, and stored in uncompressed deflate blocks otherwise, so
// screenshots work on any machine.
#include "x11_png.h"

#include <cstdio>
#include <vector>

#ifdef X11_EDITOR_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

// Returns the raw CRC register without the final inversion, which chunk() applies; a result can
// therefore be passed back as `crc` to continue over more bytes.
uint32_t crc32_of(const uint8_t* p, size_t n, uint32_t crc = 0xFFFFFFFFu) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    ready = true;
  }
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

void put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out->push_back(static_cast<uint8_t>(v >> s));
}

// The length field counts `data` alone, while the CRC covers type and data, so `start` is taken
// after the length is written. `type` must have at least four characters.
void chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  put32(out, crc32_of(out->data() + start, out->size() - start) ^ 0xFFFFFFFFu);
}

std::vector<uint8_t> zlib_stream(const std::vector<uint8_t>& raw) {
#ifdef X11_EDITOR_HAVE_ZLIB
  // compressBound gives the worst-case size, so the buffer is large enough; compress2 then
  // overwrites `size` with the real length. On failure, control falls through to the stored form
  // below.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(size);
  if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) == Z_OK) {
    packed.resize(size);
    return packed;
  }
#endif
  std::vector<uint8_t> z{0x78, 0x01};
  size_t pos = 0;
  // A stored block's length is 16 bits, hence the 65535 cap: 70000 bytes become blocks of 65535
  // and 4465, only the second marked final. Testing at the end gives empty input its one final
  // block.
  do {
    size_t n = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
    z.push_back(pos + n == raw.size() ? 1 : 0);  // final-block bit, type "stored"
    // Length and its complement go low byte first, unlike the big-endian put32 fields.
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<long>(pos),
             raw.begin() + static_cast<long>(pos + n));
    pos += n;
  } while (pos < raw.size());
  // Adler-32 of the uncompressed bytes; reducing at each step keeps both sums below 65521, so `b`
  // fits the upper 16 bits.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(&z, (b << 16) | a);
  return z;
}

}  // namespace

bool x11_write_png(const char* path, const uint32_t* pixels, int width, int height) {
  if (path == nullptr || pixels == nullptr || width <= 0 || height <= 0) return false;
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
  for (int v = 0; v < height; ++v) {
    raw.push_back(0);  // filter: none
    for (int h = 0; h < width; ++h) {
      uint32_t c = pixels[static_cast<size_t>(v) * static_cast<size_t>(width) + h];
      raw.push_back(static_cast<uint8_t>(c >> 16));
      raw.push_back(static_cast<uint8_t>(c >> 8));
      raw.push_back(static_cast<uint8_t>(c));
    }
  }
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  put32(&ihdr, static_cast<uint32_t>(width));
  put32(&ihdr, static_cast<uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  chunk(&png, "IHDR", ihdr);
  chunk(&png, "IDAT", zlib_stream(raw));
  chunk(&png, "IEND", {});
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose comes first so the file is closed even after a short write; its result counts because
  // buffered bytes may fail only at that flush.
  return std::fclose(f) == 0 && ok;
}
