/*
 * Converts between PNG files and packed 8-bit RGBA buffers with libpng. decode_png uses libpng's
 * simplified in-memory reader and asks for RGBA output whatever the file's own format. encode_png
 * checks the buffer's size and builds a table of row pointers into it. write_png then streams
 * libpng's output into a string through append_to_string, with setjmp catching libpng's errors.
 */
#include "shared/image/png_image.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace vantoro::image {

Result<RgbaImage> decode_png(std::string_view file) {
  png_image png;
  // The simplified API needs the struct zeroed and its version set before the first call.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) return make_error("not a PNG file");
  // Set after the header is read, so libpng converts any colour type and bit depth to RGBA while
  // reading.
  png.format = PNG_FORMAT_RGBA;
  RgbaImage image{png.width, png.height, std::string(PNG_IMAGE_SIZE(png), '\0')};
  // A row stride of 0 means rows packed at width * 4 bytes, which matches the PNG_IMAGE_SIZE
  // buffer.
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return make_error("PNG file does not decode");
  }
  return image;
}

namespace {

void append_to_string(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void no_flush(png_structp) {}

// Only plain data lives across the library's longjmp on an error.
bool write_png(const RgbaImage& image, std::string* out, png_bytepp rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // libpng longjmps back here on any write error; this branch frees both structs and reports
  // failure.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  // append_to_string gets OUT back through png_get_io_ptr; no_flush has nothing to flush for an
  // in-memory string.
  png_set_write_fn(png, out, append_to_string, no_flush);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

Result<std::string> encode_png(const RgbaImage& image) {
  const std::size_t row_bytes = std::size_t{image.width} * 4;
  // Dimensions must be nonzero and within PNG's 31-bit limit, and pixels must hold exactly width *
  // 4 * height bytes; for example, a 2 × 3 image needs 24 bytes.
  if (image.width == 0 || image.height == 0 || image.width > PNG_UINT_31_MAX ||
      image.height > PNG_UINT_31_MAX || image.pixels.size() != row_bytes * image.height)
    return make_error("no image to encode");
  std::vector<png_bytep> rows(image.height);
  // png_write_image takes non-const row pointers, hence the cast; each row starts row_bytes after
  // the one before it.
  auto* first = reinterpret_cast<png_bytep>(const_cast<char*>(image.pixels.data()));
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = first + y * row_bytes;
  std::string file;
  if (!write_png(image, &file, rows.data())) return make_error("PNG encoding failed");
  return file;
}

}  // namespace vantoro::image
