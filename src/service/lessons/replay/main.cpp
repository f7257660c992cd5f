// vantoro-lesson-replay <scenario.json>: replays a lesson scenario and prints each step's entries and the
// final state, so a scenario can be checked by hand. Exit code 2 when the file or the scenario does not read.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "service/lessons/scenario.h"

int main(int argc, char** argv) {
  using namespace vantoro::service;
  constexpr int kUnreadable = 2;
  if (argc != 2) {
    std::cerr << "Aufruf: vantoro-lesson-replay <szenario.json>\n";
    return kUnreadable;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  if (!file) {
    std::cerr << "Szenario nicht lesbar: " << argv[1] << "\n";
    return kUnreadable;
  }
  vantoro::Result<Scenario> scenario = read_scenario(text.str());
  if (!scenario) {
    std::cerr << argv[1] << ": " << scenario.message() << "\n";
    return kUnreadable;
  }
  std::cout << replay_scenario(*scenario);
  return 0;
}
