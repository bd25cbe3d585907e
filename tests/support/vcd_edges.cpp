#include "vcd_edges.h"

#include <functional>
#include <map>
#include <sstream>
#include <utility>

namespace testsupport {
namespace {

using Wire = std::pair<std::string, std::string>;  // identifier, name

// "$var wire 1 ! RS $end": the identifier and the wire's name, in the order declared.
std::vector<Wire> Wires(std::istringstream& dump) {
  std::vector<Wire> wires;
  for (std::string word; dump >> word && word != "$enddefinitions";) {
    if (word != "$var") continue;
    std::string type, width, id, name;
    dump >> type >> width >> id >> name;
    wires.emplace_back(id, name);
  }
  return wires;
}

// Reads the dump's changes a time at a time: `atTimeEnd` is called with every wire's level
// once each time's changes are whole, when the next time (or the end) comes.
void EachTime(const std::string& vcd,
              const std::function<void(const std::vector<Wire>&,
                                       const std::map<std::string, char>&)>& atTimeEnd) {
  std::istringstream dump(vcd);
  auto wires = Wires(dump);
  std::map<std::string, char> level;
  bool begun = false;
  for (std::string word; dump >> word;) {
    if (word[0] == '#') {
      if (begun) atTimeEnd(wires, level);
      begun = true;
    } else if ((word[0] == '0' || word[0] == '1') && word.size() > 1) {
      level[word.substr(1)] = word[0];
    }
  }
  if (begun) atTimeEnd(wires, level);
}

std::string Levels(const std::vector<Wire>& wires, const std::map<std::string, char>& level) {
  std::string line;
  for (const auto& [id, name] : wires) {
    auto found = level.find(id);
    line += (line.empty() ? "" : " ") + name + "=" + (found == level.end() ? '?' : found->second);
  }
  return line;
}

}  // namespace

std::vector<std::string> LevelsAtEdgesOfE(const std::string& vcd) {
  std::vector<std::string> edges;
  char lastE = 0;
  bool fallen = false;
  EachTime(vcd, [&](const std::vector<Wire>& wires, const std::map<std::string, char>& level) {
    char e = 0;
    for (const auto& [id, name] : wires)
      if (name == "E" && level.count(id) != 0) e = level.at(id);
    if (lastE != 0 && e != lastE) {
      fallen = fallen || e == '0';
      if (fallen) edges.push_back(Levels(wires, level));
    }
    lastE = e;
  });
  return edges;
}

std::string LevelsAtStart(const std::string& vcd) {
  std::string start;
  EachTime(vcd, [&](const std::vector<Wire>& wires, const std::map<std::string, char>& level) {
    if (start.empty()) start = Levels(wires, level);
  });
  return start;
}

}  // namespace testsupport
