#include "monitor.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace vmguest {
namespace {

constexpr std::string_view kPrompt = "(qemu) ";
constexpr int kReplyMilliseconds = 10000;

// What a reply says, on one line: its text without the terminal's escape sequences and
// carriage returns, its line ends as blanks, trimmed.
std::string PlainText(std::string_view reply) {
  std::string text;
  for (std::size_t i = 0; i < reply.size(); ++i) {
    char c = reply[i];
    if (c == '\033') {  // ESC [ parameters final-byte
      while (i + 1 < reply.size() &&
             !(reply[i + 1] >= '@' && reply[i + 1] <= '~' && reply[i + 1] != '['))
        ++i;
      ++i;
      continue;
    }
    if (c == '\r') continue;
    text += c == '\n' ? ' ' : c;
  }
  auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The words of a command separated by single blanks; none may be empty.
std::vector<std::string_view> Words(std::string_view command) {
  std::vector<std::string_view> words;
  for (std::size_t start = 0;;) {
    std::size_t end = command.find(' ', start);
    words.push_back(command.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return words;
    start = end + 1;
  }
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// QEMU's form of an id: a letter, then letters, digits, '-', '.' and '_'.
bool IsQemuId(std::string_view word) {
  if (word.empty() || !IsLetter(word[0])) return false;
  for (char c : word) {
    if (!IsLetter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.' && c != '_') return false;
  }
  return true;
}

}  // namespace

bool AllowedMonitorCommand(std::string_view command) {
  auto words = Words(command);
  return words.size() == 3 && words[0] == "set_link" && IsQemuId(words[1]) &&
         (words[2] == "on" || words[2] == "off");
}

void Monitor::Drain() {
  char buffer[4096];
  pollfd ready{fd_, POLLIN, 0};
  while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0) {
    if (read(fd_, buffer, sizeof buffer) <= 0) return;
  }
}

std::string Monitor::Command(std::string_view command) {
  Drain();
  std::string line = std::string(command) + "\n";
  if (send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    return "monitor: cannot send the command";
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyMilliseconds);
  std::string reply;
  // The monitor echoes the command; the reply follows its line end and ends at the prompt.
  for (;;) {
    auto echoEnd = reply.find('\n');
    if (echoEnd != std::string::npos) {
      auto prompt = reply.find(kPrompt, echoEnd);
      if (prompt != std::string::npos)
        return PlainText(reply.substr(echoEnd + 1, prompt - echoEnd - 1));
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return "monitor: no reply";
    pollfd ready{fd_, POLLIN, 0};
    int n = poll(&ready, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "monitor: no reply";
    char buffer[4096];
    ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got <= 0) return "monitor: closed";
    reply.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace vmguest
