// --svg FILE: when the program ends, a picture of the module as it looks then.
#pragma once

#include <fstream>
#include <string>

#include "bench.h"
#include "events.h"

namespace sim {

class SvgView final : public panel::Listener {
 public:
  // Opens the file at once, so that a path that cannot be written is found before the run.
  SvgView(const std::string& path, const panel::Bench& bench) : file_(path), bench_(bench) {}
  bool opened() const { return file_.is_open(); }

  void OnEnd(panel::Micros t) override;
  // The run stops at a hardware error: the picture shows the panel as the error left it.
  void OnHardwareError(panel::Micros t, std::string_view) override { OnEnd(t); }

 private:
  std::ofstream file_;
  const panel::Bench& bench_;
};

}  // namespace sim
