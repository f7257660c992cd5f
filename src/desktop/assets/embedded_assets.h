#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vantoro::desktop {

// One file of the front end's build output as the generator (vantoro-embed) compiled it in.
struct AssetEntry {
  std::string_view path;  // from the root of the app's origin, with a leading "/"
  std::string_view content_type;
  std::string_view compressed;  // Brotli
  std::size_t plain_size;
};

// The content-security hashes that one page adds to its policy beside the common ones.
struct PageHashes {
  std::string_view path;
  std::span<const std::string_view> script_hashes;
  std::span<const std::string_view> style_hashes;
};

// The embedded front end: generated when the program is built, read-only for the life of the process.
struct EmbeddedAssets {
  std::string_view mode;                            // the front end's build mode
  std::span<const AssetEntry> entries;              // sorted by path
  std::span<const std::string_view> script_hashes;  // "'sha256-…'" of every script, common to all pages
  std::span<const PageHashes> pages;                // sorted by path
  std::string_view content_security_policy;         // before a page's hashes are added
  // The site roots below which the app opens pages in a browser (store pages, the product's site).
  std::span<const std::string_view> browser_url_roots{};
};

}  // namespace vantoro::desktop
