/*
 * Turns the byte stream of a guest's port into a result: bytes are buffered until a newline
 * completes a line, and each line is then matched against the markers. Lines count only between a
 * begin and an end marker, and a begin is honoured at any time. While a part is open its lines
 * collect as base64, decoded when the part closes; other unmarked lines become output.
 */
#include "result_stream.h"

#include <cstdlib>

namespace vmguest {
namespace {

constexpr std::string_view kBegin = "VMGUEST-BEGIN";
constexpr std::string_view kEnd = "VMGUEST-END ";
// The trailing blank keeps this prefix from matching kPartEnd.
constexpr std::string_view kPart = "VMGUEST-PART ";
constexpr std::string_view kPartEnd = "VMGUEST-PART-END";
constexpr std::string_view kRequest = "VMGUEST-REQUEST ";
constexpr std::string_view kReply = "VMGUEST-REPLY ";  // our own answer, echoed by a cooked tty

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string DecodeBase64(std::string_view text) {
  std::string bytes;
  unsigned bits = 0;
  int held = 0;
  for (char c : text) {
    int value = Base64Value(c);
    if (value < 0) continue;
    // Older bits shift out at the top harmlessly, as only the low `held` bits are still needed.
    // "YWI=" gives 24, 22, 8: 'a' comes out after the second with 4 bits held, 'b' after the
    // third, and the last 2 bits are dropped.
    bits = (bits << 6) | static_cast<unsigned>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes += static_cast<char>((bits >> held) & 0xFF);
    }
  }
  return bytes;
}

std::vector<std::string> ResultStream::Take(std::string_view bytes) {
  raw_ += bytes;
  pending_ += bytes;
  std::vector<std::string> requests;
  std::size_t start = 0;
  for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string_view line(pending_.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a cooked tty's line end
    Line(line, requests);
  }
  // Erased only after the loop, because `line` views into pending_.
  pending_.erase(0, start);
  return requests;
}

// Leaves raw_ and pending_ alone: Take is still walking pending_ when this runs.
void ResultStream::Restart() {
  begun_ = true;
  status_.reset();
  output_.clear();
  parts_.clear();
  part_.reset();
  partText_.clear();
}

void ResultStream::FinishPart() {
  // A repeated part name replaces the earlier content.
  if (part_) parts_[*part_] = DecodeBase64(partText_);
  part_.reset();
  partText_.clear();
}

void ResultStream::Line(std::string_view line, std::vector<std::string>& requests) {
  // A guest that starts again (a reboot) starts its result again.
  if (line == kBegin) {
    Restart();
    return;
  }
  if (!begun_ || ended()) return;
  if (StartsWith(line, kEnd)) {
    FinishPart();
    status_ = std::atoi(std::string(line.substr(kEnd.size())).c_str());
  } else if (StartsWith(line, kPart)) {
    FinishPart();
    part_ = std::string(line.substr(kPart.size()));
  } else if (line == kPartEnd) {
    FinishPart();
  } else if (StartsWith(line, kRequest)) {
    FinishPart();
    requests.emplace_back(line.substr(kRequest.size()));
  } else if (StartsWith(line, kReply)) {
    // Unlike a request, an echoed reply leaves an open part open.
    return;
  } else if (part_) {
    partText_ += line;
  } else {
    output_ += line;
    output_ += '\n';
  }
}

}  // namespace vmguest
