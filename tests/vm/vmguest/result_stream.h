// Reads the guest's result port line by line: the markers of guest.h, the parts, the output
// and the requests that wait for an answer.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vmguest {

class ResultStream {
 public:
  // Takes the next bytes from the port; returns the requests completed by them, in order.
  std::vector<std::string> Take(std::string_view bytes);

  bool begun() const { return begun_; }
  bool ended() const { return status_.has_value(); }
  int status() const { return status_.value_or(-1); }
  const std::string& output() const { return output_; }
  const std::map<std::string, std::string>& parts() const { return parts_; }
  // Everything the port carried, as it came.
  const std::string& raw() const { return raw_; }

 private:
  void Line(std::string_view line, std::vector<std::string>& requests);
  void Restart();
  void FinishPart();

  std::string raw_;
  std::string pending_;  // an incomplete last line
  bool begun_ = false;
  std::optional<int> status_;
  std::string output_;
  std::map<std::string, std::string> parts_;
  std::optional<std::string> part_;  // the part being read
  std::string partText_;             // its base64 so far
};

// Decodes base64, skipping anything that is not of its alphabet (line ends, blanks).
std::string DecodeBase64(std::string_view text);

}  // namespace vmguest
