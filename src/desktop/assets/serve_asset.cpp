/*
 * Maps a request path of the embedded front end to an entry of the generated table, decompresses
 * its Brotli bytes and, for pages, builds the content-security policy from the table's policy and
 * hashes. Lookups are binary searches, so they rely on the entries and pages being sorted by path.
 * table_key first turns the request into a key. find_asset then tries a fixed series of candidates
 * before falling back to the main page.
 */
#include "desktop/assets/serve_asset.h"

#include <brotli/decode.h>

#include <algorithm>

#include "desktop/assets/content_security_policy.h"
#include "desktop/assets/content_type.h"

namespace vantoro::desktop {
namespace {

constexpr std::string_view kPage = "/index.html";

// Value of one hex digit in either case, or -1, which table_key uses to leave a malformed escape
// as literal text.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The table key of a request path: without query and fragment, percent escapes decoded, with a leading "/".
std::string table_key(std::string_view request_path) {
  // "/logo.svg?v=2#top" is cut to "/logo.svg", and "/app%2DFx1.js" decodes to "/app-Fx1.js". A "%"
  // without two hex digits after it, as in "/%zz", stays in the key as written.
  request_path = request_path.substr(0, request_path.find_first_of("?#"));
  std::string key = "/";
  for (std::size_t i = 0; i < request_path.size(); ++i) {
    const char c = request_path[i];
    if (c == '%' && i + 2 < request_path.size() && hex_value(request_path[i + 1]) >= 0 &&
        hex_value(request_path[i + 2]) >= 0) {
      key += static_cast<char>(hex_value(request_path[i + 1]) * 16 + hex_value(request_path[i + 2]));
      i += 2;
    } else if (!(i == 0 && c == '/')) {
      key += c;
    }
  }
  return key;
}

template <class Entry>
const Entry* find_by_path(std::span<const Entry> sorted, std::string_view path) {
  // SORTED must be ordered by plain string comparison of paths. lower_bound finds the first entry
  // not less than PATH, and the equality check turns a near miss into null.
  const auto found = std::lower_bound(sorted.begin(), sorted.end(), path,
                                      [](const Entry& entry, std::string_view p) { return entry.path < p; });
  return found != sorted.end() && found->path == path ? &*found : nullptr;
}

std::string without_trailing_slashes(std::string key) {
  while (!key.empty() && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

const AssetEntry* find_asset(const EmbeddedAssets& assets, std::string_view request_path) {
  const std::string key = table_key(request_path);
  // For "/guide/", the candidates "/guide/" and "/guide/.html" miss; then the trailing slash is
  // stripped, giving "/guide/index.html". For "/" the third candidate is "/index.html".
  for (const std::string& candidate : {key, key + ".html", without_trailing_slashes(key) + "/index.html"})
    if (const AssetEntry* entry = find_by_path(assets.entries, candidate)) return entry;
  // Any other path, such as a front-end route, gets the main page; the result is null only when
  // that page is missing.
  return find_by_path(assets.entries, kPage);
}

std::vector<std::string_view> script_hashes_for(const EmbeddedAssets& assets, std::string_view page_path) {
  // Common hashes come first and the page's own are appended; a path without page hashes still
  // gets the common list.
  std::vector<std::string_view> hashes(assets.script_hashes.begin(), assets.script_hashes.end());
  if (const PageHashes* page = find_by_path(assets.pages, page_path))
    hashes.insert(hashes.end(), page->script_hashes.begin(), page->script_hashes.end());
  return hashes;
}

std::vector<std::string_view> style_hashes_for(const EmbeddedAssets& assets, std::string_view page_path) {
  const PageHashes* page = find_by_path(assets.pages, page_path);
  // There are no common style hashes, so a path without page hashes gets none.
  if (page == nullptr) return {};
  return {page->style_hashes.begin(), page->style_hashes.end()};
}

Result<std::string> decompress_asset(const AssetEntry& entry) {
  // The buffer is sized from the stored plain size. WRITTEN goes in as its capacity and comes back
  // as the count written. Output longer than the buffer makes decoding fail, and shorter output is
  // caught by the size comparison.
  std::string plain(entry.plain_size, '\0');
  std::size_t written = plain.size();
  const auto result = BrotliDecoderDecompress(entry.compressed.size(),
                                              reinterpret_cast<const std::uint8_t*>(entry.compressed.data()),
                                              &written, reinterpret_cast<std::uint8_t*>(plain.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || written != entry.plain_size)
    return make_error("Eingebettete Datei " + std::string(entry.path) + " ist beschädigt");
  return plain;
}

Result<ServedAsset> serve_asset(const EmbeddedAssets& assets, std::string_view request_path) {
  const AssetEntry* entry = find_asset(assets, request_path);
  if (entry == nullptr) return make_error("Die eingebettete Seite " + std::string(kPage) + " fehlt");
  auto body = decompress_asset(*entry);
  if (!body.ok()) return body.error();

  ServedAsset served{std::string(entry->path), std::move(*body), entry->content_type, std::nullopt};
  // Only pages get a policy; any other file is served with none.
  if (is_page(entry->path))
    served.content_security_policy =
        page_content_security_policy(assets.content_security_policy, script_hashes_for(assets, entry->path),
                                     style_hashes_for(assets, entry->path));
  return served;
}

}  // namespace vantoro::desktop
