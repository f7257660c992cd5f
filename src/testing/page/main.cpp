// Runs script in the desktop app's page through its test driver (test builds only) and prints the answer.
//
//   vantoro-page <socket> '<body of an async function>'
//
// Prints one line, {"ok":<JSON>} or {"rejected":<JSON>}. Line ends in the body become blanks, since the
// driver reads one body per line. Exit code 0 when an answer came.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vantoro-page <socket> '<body of an async function>'\n");
    return 2;
  }
  std::string body = argv[2];
  std::replace(body.begin(), body.end(), '\n', ' ');
  body += "\n";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::fprintf(stderr, "vantoro-page: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  for (std::size_t sent = 0; sent < body.size();) {
    const ssize_t n = ::write(fd, body.data() + sent, body.size() - sent);
    if (n <= 0) return 1;
    sent += static_cast<std::size_t>(n);
  }
  std::string answer;
  char buffer[4096];
  while (answer.find('\n') == std::string::npos) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return 1;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  std::fputs(answer.substr(0, answer.find('\n') + 1).c_str(), stdout);
  return 0;
}
