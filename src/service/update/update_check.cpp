/*
 * Reads the update feed, compares versions, downloads an installer, verifies its minisign
 * signature and saves it for start. fetch turns connection failures and 4xx/5xx statuses into
 * prefixed errors. check_update_feed chains fetch, parse_version and verify_installer_signature,
 * and recheck_installer repeats the verification on the saved file right before start.
 */
#include <charconv>

#include "platform/files.h"
#include "platform/winpath.h"
#include "service/runtime/service_log.h"
#include "service/runtime/state_file.h"
#include "service/update/update.h"
#include "shared/crypto/minisign.h"
#include "shared/text/base64.h"
#include "shared/text/unicode.h"
#include "shared/text/utf8.h"

namespace vantoro::service {
namespace {

constexpr long kFirstFailureStatus = 400;
constexpr long kLastFailureStatus = 599;
// What the feed reader reports for a body that is not a feed; the reader's own message stays out of the log.
constexpr std::string_view kUndecodableBody = "Antwort nicht dekodierbar";

// One version part is at most one leading '+' followed by decimal digits that fill the rest.
// from_chars refuses a sign on an unsigned type and reports values past 64 bits as out of range,
// so "++1" and 99999999999999999999 both fail.
std::optional<std::uint64_t> parse_version_part(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc{} || end != part.data() + part.size()) return std::nullopt;
  return value;
}

// Base64 of a UTF-8 text, white space around it ignored.
std::optional<std::string> decode_text(std::string_view base64) {
  auto bytes = text::base64_decode(text::trim_white_space(base64));
  if (!bytes.ok() || !text::is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

// Failure to reach the server, or a failure status, with PREFIX in front.
Result<UpdateReply> fetch(UpdateSystem& system, const std::string& url, std::string_view prefix) {
  auto reply = system.get(url);
  if (!reply.ok()) return make_error(std::string(prefix) + reply.message());
  // Only 400 to 599 count as failure; any other status passes to the caller with its body.
  if (reply->status >= kFirstFailureStatus && reply->status <= kLastFailureStatus)
    return make_error(std::string(prefix) + "HTTP-Status " + std::to_string(reply->status));
  return reply;
}

}  // namespace

std::optional<VersionTriple> parse_version(std::string_view text) {
  std::string_view rest = text::trim_white_space(text);
  VersionTriple triple{};
  for (std::size_t i = 0; i < triple.size(); ++i) {
    const std::size_t dot = rest.find('.');
    const bool last = i + 1 == triple.size();
    // The third part ends the text; a further "." (even one with nothing after it) is a fourth part.
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    auto value = parse_version_part(rest.substr(0, dot));
    if (!value) return std::nullopt;
    triple[i] = *value;
    if (!last) rest.remove_prefix(dot + 1);
  }
  return triple;
}

Status verify_installer_signature(std::string_view installer, std::string_view signature_text,
                                  std::string_view public_key_text, std::string_view version) {
  auto key_file = decode_text(public_key_text);
  // A failed decode becomes an error here, so bad base64 and a bad key file give the same message.
  auto key = key_file ? crypto::read_minisign_public_key(*key_file) : make_error("");
  if (!key.ok()) return make_error("Schlüssel ungültig");
  auto signature_file = decode_text(signature_text);
  auto signature = signature_file ? crypto::read_minisign_signature(*signature_file) : make_error("");
  if (!signature.ok()) return make_error("Signatur unlesbar");
  if (auto verified = crypto::verify_minisign(installer, *key, *signature); !verified.ok())
    return make_error("Signatur falsch: " + verified.message());

  // The signature must also name this version's installer. For version 1.4.0, some tab-separated
  // piece of the trusted comment must be exactly "file:Vantoro_1.4.0_x64-setup.exe", so a valid
  // signature of another version's installer is refused.
  const std::string file_piece = "file:Vantoro_" + std::string(version) + "_x64-setup.exe";
  std::string_view comment = signature->trusted_comment;
  // substr with npos takes the last piece whole, so the piece after the final tab is compared too.
  for (;;) {
    const std::size_t tab = comment.find('\t');
    if (comment.substr(0, tab) == file_piece) return {};
    if (tab == std::string_view::npos) break;
    comment.remove_prefix(tab + 1);
  }
  return make_error("Signatur gehört nicht zu " + std::string(version));
}

Result<std::optional<ReadyInstaller>> check_update_feed(const UpdateSettings& settings, UpdateSystem& system,
                                                        const std::string& update_folder) {
  auto feed = fetch(system, settings.feed_url, "Feed nicht geladen: ");
  if (!feed.ok()) return feed.error();
  auto manifest = json::from_text<records::Manifest>(feed->body);
  if (!manifest.ok()) return make_error("Feed ungültig: " + std::string(kUndecodableBody));

  const auto offered = parse_version(manifest->version);
  const auto installed = parse_version(settings.current_version);
  // Arrays compare part by part, so {1,10,0} is newer than {1,9,9}. An unreadable offered or
  // installed version means no update, not an error.
  if (!offered || !installed || !(*offered > *installed)) return std::optional<ReadyInstaller>{};

  const auto asset = manifest->platforms.find(std::string(kUpdatePlatformKey));
  if (asset == manifest->platforms.end()) return make_error("Feed ohne Windows-Installer");
  system.log(kLevelInfo,
             "[update] " + manifest->version + " gefunden (installiert: " + settings.current_version + ").");

  auto download = fetch(system, asset->second.url, "Download fehlgeschlagen: ");
  if (!download.ok()) return download.error();
  // The download is verified in memory before anything is written to disk.
  if (auto verified = verify_installer_signature(download->body, asset->second.signature, settings.public_key,
                                                 manifest->version);
      !verified.ok()) {
    return verified.error();
  }

  if (auto created = platform::create_directories(update_folder); !created.ok())
    return make_error("Ordner nicht angelegt: " + created.message());
  const std::string path = platform::win_join(update_folder, kInstallerFileName);
  auto saved = write_service_file(path, download->body);
  // If the write fails or the file cannot be marked executable, the partial file is removed.
  if (saved.ok()) saved = platform::mark_executable(path);
  if (!saved.ok()) {
    (void)platform::remove_file(path);
    return make_error("Installer nicht gespeichert: " + saved.message());
  }
  system.log(kLevelInfo, "[update] " + manifest->version + " geprüft, wartet auf eine Pause.");
  // The signature is kept so that recheck_installer can verify the saved file again before start.
  return std::optional<ReadyInstaller>{ReadyInstaller{manifest->version, path, asset->second.signature}};
}

Status recheck_installer(const UpdateSettings& settings, const ReadyInstaller& installer) {
  auto saved = platform::read_file(installer.path);
  if (!saved.ok()) return make_error("Installer nicht lesbar: " + saved.message());
  // The file is read anew and verified against the held signature, so a file replaced while held
  // fails here.
  return verify_installer_signature(*saved, installer.signature, settings.public_key, installer.version);
}

}  // namespace vantoro::service
