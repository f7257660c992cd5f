/*
 * Maps a path to a content type by the first table extension it ends with, after lowercasing, and
 * falls back to a generic binary type. is_page is the text/html check on that result.
 */
#include "desktop/assets/content_type.h"

#include <string>

#include "shared/text/unicode.h"

namespace vantoro::desktop {
namespace {

struct ContentType {
  std::string_view extension;
  std::string_view type;
};

constexpr ContentType kContentTypes[] = {
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".css", "text/css"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".json", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".txt", "text/plain"},
    {".wasm", "application/wasm"},
    {".map", "application/json"},
};

}  // namespace

std::string_view content_type_for(std::string_view path) {
  // Lowercasing lets "/INDEX.HTML" match ".html".
  const std::string name = text::to_lower(path);
  // The extension must match the end of the name in full, so "a.woff2" does not match ".woff".
  // ".map" files are served as JSON.
  for (const ContentType& known : kContentTypes)
    if (name.ends_with(known.extension)) return known.type;
  return "application/octet-stream";
}

bool is_page(std::string_view path) { return content_type_for(path) == "text/html"; }

}  // namespace vantoro::desktop
