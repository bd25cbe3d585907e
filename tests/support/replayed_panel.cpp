/*
 * Replays logged port accesses into a fresh machine while a listener copies its events into the
 * result. The listener has to be added before the replay, and the rows and address counter are
 * read after it, when the panel is in its final state.
 */
#include "replayed_panel.h"

#include <cstdio>

#include "display.h"
#include "events.h"
#include "machine.h"

namespace testsupport {
namespace {

class Recorder final : public panel::Listener {
 public:
  Recorder(std::uint64_t start, ReplayedPanel& panel) : start_(start), panel_(panel) {}

  void OnLatched(panel::Micros t, bool RS, std::uint8_t byte) override {
    panel_.latches.push_back({Wall(t), RS, byte});
  }
  void OnPins(panel::Micros t, const panel::ConnectorPins& pins) override {
    panel::BusLines now = panel::Wire(pins);
    // Stores the lines from before the change, because the write that lowers E may alter other
    // lines too. Only a high-to-low step counts; repeated pins with E low add nothing.
    if (last_.E && !now.E) panel_.strobes.push_back({Wall(t), last_});
    last_ = now;
  }
  void OnHardwareError(panel::Micros, std::string_view text) override {
    panel_.hardwareErrors += std::string(text) + "\n";
  }

 private:
  // Panel time counts on from the first access: start 5000000 and t 37 give 5000037.
  std::uint64_t Wall(panel::Micros t) const { return start_ + static_cast<std::uint64_t>(t); }

  std::uint64_t start_;
  ReplayedPanel& panel_;
  // Starts from the pins at reset, so that the first change has a state to be compared with.
  panel::BusLines last_ = panel::Wire(panel::ParallelPort(portlog::kQemuControlAtReset).Pins());
};

}  // namespace

ReplayedPanel ReplayPanel(const std::vector<portlog::Access>& accesses) {
  ReplayedPanel replayed;
  panel::Machine machine(portlog::kQemuControlAtReset);
  Recorder recorder(accesses.empty() ? 0 : accesses.front().wallMicros, replayed);
  machine.AddListener(recorder);
  portlog::Replay(accesses, machine);
  for (int row = 0; row < panel::kVisibleRows; ++row)
    replayed.rows[static_cast<std::size_t>(row)] = panel::ShownText(machine.controller(), row);
  replayed.addressCounter = machine.controller().AC();
  return replayed;
}

ReplayedPanel ReplayPanel(const portlog::Trace& trace) {
  ReplayedPanel replayed = ReplayPanel(trace.accesses);
  replayed.logError = trace.error;
  return replayed;
}

std::string TraceText(const std::vector<ReplayedPanel::Latch>& latches) {
  std::string text;
  for (const auto& latch : latches) {
    char line[16];
    std::snprintf(line, sizeof line, "%c 0x%02X\n", latch.RS ? 'D' : 'I', latch.byte);
    text += line;
  }
  return text;
}

}  // namespace testsupport
