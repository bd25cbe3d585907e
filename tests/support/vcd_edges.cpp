#include "vcd_edges.h"

#include <map>
#include <sstream>
#include <utility>

namespace testsupport {
namespace {

// "$var wire 1 ! RS $end": the identifier and the wire's name, in the order declared.
std::vector<std::pair<std::string, std::string>> Wires(std::istringstream& dump) {
  std::vector<std::pair<std::string, std::string>> wires;
  for (std::string word; dump >> word && word != "$enddefinitions";) {
    if (word != "$var") continue;
    std::string type, width, id, name;
    dump >> type >> width >> id >> name;
    wires.emplace_back(id, name);
  }
  return wires;
}

}  // namespace

std::vector<std::string> LevelsAtEdgesOfE(const std::string& vcd) {
  std::istringstream dump(vcd);
  auto wires = Wires(dump);
  std::map<std::string, char> level;
  std::string eId;
  for (const auto& [id, name] : wires)
    if (name == "E") eId = id;
  auto levels = [&] {
    std::string line;
    for (const auto& [id, name] : wires)
      line += (line.empty() ? "" : " ") + name + "=" + level[id];
    return line;
  };
  std::vector<std::string> edges;
  char lastE = 0;
  bool fallen = false;
  // Each time's changes are whole once the next time (or the end) comes.
  auto atTimeEnd = [&] {
    char e = level[eId];
    if (lastE != 0 && e != lastE) {
      fallen = fallen || e == '0';
      if (fallen) edges.push_back(levels());
    }
    lastE = e;
  };
  for (std::string word; dump >> word;) {
    if (word[0] == '#') {
      atTimeEnd();
    } else if ((word[0] == '0' || word[0] == '1') && word.size() > 1) {
      level[word.substr(1)] = word[0];
    }
  }
  atTimeEnd();
  return edges;
}

}  // namespace testsupport
