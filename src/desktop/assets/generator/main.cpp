// vantoro-embed: turns the front end's build output and the app's icons into C++ sources when the program is
// built.
//   vantoro-embed frontend --dist DIR --settings FILE --symbol NAME --out FILE [--quality 0-11]
//   vantoro-embed icons --ico FILE --tray FILE --window FILE --symbol NAME --out FILE
#include <charconv>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "desktop/assets/generator/asset_table_source.h"
#include "desktop/assets/generator/host_files.h"
#include "desktop/assets/generator/icon_source.h"

using namespace vantoro;
using namespace vantoro::desktop;

namespace {

using Options = std::map<std::string, std::string>;

// Prints MESSAGE to standard error after the tool's name and returns exit code 1, so callers can
// return its result directly.
int fail(const std::string& message) {
  std::cerr << "vantoro-embed: " << message << "\n";
  return 1;
}

int embed_frontend(const Options& options) {
  // options.at cannot throw for these keys because main has checked the command's required options
  // before calling here.
  auto settings_text = read_host_file(options.at("--settings"));
  if (!settings_text.ok()) return fail(settings_text.message());
  auto settings = read_frontend_settings(*settings_text);
  if (!settings.ok()) return fail(settings.message());
  auto files = read_build_output(options.at("--dist"));
  if (!files.ok()) return fail(files.message());

  AssetTableInput input{options.at("--symbol"), std::move(*settings), std::move(*files)};
  if (const auto quality = options.find("--quality"); quality != options.end()) {
    const std::string& text = quality->second;
    // brotli_quality keeps its default when the option is absent. A given value must parse as a
    // whole number, so "11x" fails the end check and "-1" or "12" fail the range check.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), input.brotli_quality);
    if (error != std::errc{} || end != text.data() + text.size() || input.brotli_quality < 0 ||
        input.brotli_quality > 11)
      return fail("--quality takes 0 to 11");
  }
  auto source = generate_asset_table(input);
  if (!source.ok()) return fail(source.message());
  // Notes from the generator go to standard output and do not fail the build.
  for (const std::string& note : source->notes) std::cout << "vantoro-embed: note: " << note << "\n";
  // The output is rewritten only when its text differs, so an unchanged build leaves the file
  // untouched.
  if (auto written = write_host_file_if_changed(options.at("--out"), source->text); !written.ok())
    return fail(written.message());
  return 0;
}

int embed_icons(const Options& options) {
  IconFiles files;
  // Each option name is paired with the member its bytes go into, so the three reads share one
  // error path.
  for (auto [option, into] :
       {std::pair{"--ico", &files.ico}, {"--tray", &files.tray_png}, {"--window", &files.window_png}}) {
    auto bytes = read_host_file(options.at(option));
    if (!bytes.ok()) return fail(bytes.message());
    *into = std::move(*bytes);
  }
  auto source = generate_icon_source(files, options.at("--symbol"));
  if (!source.ok()) return fail(source.message());
  if (auto written = write_host_file_if_changed(options.at("--out"), *source); !written.ok())
    return fail(written.message());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::map<std::string, std::vector<std::string>> required = {
      {"frontend", {"--dist", "--settings", "--symbol", "--out"}},
      {"icons", {"--ico", "--tray", "--window", "--symbol", "--out"}},
  };
  if (argc < 2 || !required.contains(argv[1]))
    return fail("usage: vantoro-embed frontend|icons --option value ...");
  const std::string command = argv[1];
  Options options;
  // Options are read in pairs after the command. A trailing option without a value is dropped, a
  // repeated option keeps its last value, and unknown options are stored but not used.
  for (int i = 2; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
  // Missing required options are reported one at a time, in the listed order.
  for (const std::string& option : required.at(command))
    if (!options.contains(option)) return fail(command + " needs " + option);
  return command == "frontend" ? embed_frontend(options) : embed_icons(options);
}
