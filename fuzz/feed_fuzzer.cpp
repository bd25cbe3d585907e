// The feed fuzzer: lcdtext's unchanged main loop and panel driver run in this process on the
// emulated panel with the virtual clock. Its port instructions trap into the emulated port,
// its ioperm and usleep calls land here. After every line it reads, what the panel took and
// what it shows are held against the feed's rules (screen_rules.h); any difference, any
// hardware error the emulator reports, and every sanitizer report ends the run.
#include <sys/io.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "display.h"
#include "feed_program.h"
#include "machine.h"
#include "port_trap.h"
#include "run_program.h"
#include "screen_rules.h"

namespace {

constexpr panel::Micros kCycleTime = 40000;  // each byte: two waits of 20 ms around E's fall

struct PortRequest {
  unsigned long from, count;
  int on;
  bool operator==(const PortRequest&) const = default;
};
// What the driver asks for before every line: the control port's range, then the data port's.
const std::vector<PortRequest> kLinePortRequests = {{0x37A, 3, 1}, {0x378, 3, 1}};

std::string Describe(const std::vector<fuzz::Latch>& latches) {
  std::string text;
  for (const auto& latch : latches)
    text += ", " + panel::LatchText(latch);
  return text.empty() ? " nothing" : " " + text.substr(2);
}

// One run of lcdtext on one input, and the checks that go with it.
class Session final : public panel::Listener, public fuzz::PortHandler {
 public:
  explicit Session(std::string_view input) : input_(input), reads_(fuzz::SplitIntoReads(input)) {
    machine_.AddListener(*this);
  }

  void Run() {
    // An empty buffer is no stream for fmemopen; the empty feed is the same as no input.
    FILE* feed = input_.empty() ? std::fopen("/dev/null", "r")
                                : fmemopen(const_cast<char*>(input_.data()), input_.size(), "r");
    if (feed == nullptr) Fail("cannot open the input as a stream");
    int status = fuzz::RunLcdtext(feed);
    std::fclose(feed);
    if (status != 0) Fail("lcdtext ended with " + std::to_string(status) + " at end of input");
    if (linesStarted_ > 0) CheckLine(linesStarted_ - 1);
    if (linesStarted_ != reads_.size()) {
      Fail("lcdtext handled " + std::to_string(linesStarted_) + " lines, the input has " +
           std::to_string(reads_.size()));
    }
    if (clock_.Now() != kCycleTime * cycles_) {
      Fail("the run took " + std::to_string(clock_.Now()) + " us for " + std::to_string(cycles_) +
           " cycles");
    }
  }

  int Ioperm(unsigned long from, unsigned long count, int on) {
    if (requests_.size() == kLinePortRequests.size()) LineStarts();
    requests_.push_back({from, count, on});
    machine_.Ioperm(clock_.Now(), static_cast<std::uint32_t>(from),
                    static_cast<std::uint32_t>(count), on != 0, true);
    return 0;
  }

  void Sleep(useconds_t micros) { clock_.Sleep(micros); }

  std::uint8_t In(std::uint16_t port) override {
    std::uint8_t value = machine_.ports().Read(port);
    machine_.In(clock_.Now(), port, value);
    return value;
  }
  void Out(std::uint16_t port, std::uint8_t value) override {
    machine_.Out(clock_.Now(), port, value);
  }

  void OnLatched(panel::Micros, const panel::Latch& latch) override {
    latched_.push_back(latch);
    ++cycles_;
  }
  void OnHardwareError(panel::Micros t, std::string_view text) override {
    Fail("the panel reports at " + std::to_string(t) + " us: " + std::string(text));
  }

 private:
  // The first port request of a line: the line before it is done.
  void LineStarts() {
    if (linesStarted_ > 0) CheckLine(linesStarted_ - 1);
    ++linesStarted_;
    requests_.clear();
  }

  void CheckLine(std::size_t index) {
    line_ = index;
    if (index >= reads_.size()) Fail("lcdtext handled a line the input does not have");
    if (requests_ != kLinePortRequests) Fail("port access was not requested as for every line");
    std::vector<fuzz::Latch> expected = rules_.Line(reads_[index]);
    if (latched_ != expected) {
      Fail("the panel took" + Describe(latched_) + "\nrules expect  " + Describe(expected));
    }
    for (int row = 0; row < fuzz::ScreenRules::kRows; ++row) {
      std::string shown = VisibleRow(row), rule = rules_.VisibleRow(row);
      if (shown != rule) {
        Fail("row " + std::to_string(row + 1) + " shows |" + testsupport::Visible(shown) +
             "|, expected |" + testsupport::Visible(rule) + "|");
      }
    }
    CheckSetUpAsEveryLineLeavesIt();
    latched_.clear();
  }

  // Display on without cursor, two lines of 5x8 dots on an 8-bit bus, counting up, no shift.
  void CheckSetUpAsEveryLineLeavesIt() {
    const auto& controller = machine_.controller();
    const auto& f = controller.flags();
    bool expected = f.D && !f.C && !f.B && f.DL && f.N && !f.F && f.ID && !f.S &&
                    controller.DisplayShift() == 0 && !controller.AddressesCgram();
    if (!expected) Fail("the panel is not set up as every line leaves it");
  }

  // The row's bytes of display RAM as the glass shows them, a space for a dark cell.
  std::string VisibleRow(int row) const {
    std::string shown;
    for (const auto& cell : panel::ShownRow(machine_.controller(), row))
      shown += cell ? static_cast<char>(*cell) : ' ';
    return shown;
  }

  [[noreturn]] void Fail(const std::string& what) const {
    std::fprintf(stderr, "feed fuzzer: %s\nafter line %zu of %zu of the input:\n%s\n", what.c_str(),
                 line_ + 1, reads_.size(), testsupport::Visible(std::string(input_)).c_str());
    std::abort();
  }

  std::string_view input_;
  std::vector<std::string_view> reads_;
  panel::VirtualClock clock_;
  panel::Machine machine_{panel::ParallelPort::kControlAtPowerOn};
  fuzz::ScreenRules rules_;
  std::size_t linesStarted_ = 0;
  std::size_t line_ = 0;
  std::vector<PortRequest> requests_ = kLinePortRequests;  // so the first request starts a line
  std::vector<fuzz::Latch> latched_;                       // during the line in progress
  std::size_t cycles_ = 0;
};

Session* G_session = nullptr;

// The port trap outlives every session; it hands each instruction to the one running.
class CurrentSession final : public fuzz::PortHandler {
 public:
  std::uint8_t In(std::uint16_t port) override { return Current().In(port); }
  void Out(std::uint16_t port, std::uint8_t value) override { Current().Out(port, value); }

 private:
  static Session& Current() {
    if (G_session == nullptr) {
      std::fputs("feed fuzzer: a port instruction outside a run\n", stderr);
      std::abort();
    }
    return *G_session;
  }
};

}  // namespace

// lcdtext's calls of the C library's port permission and sleep, served by the running session.
extern "C" int ioperm(unsigned long from, unsigned long count, int on) noexcept {
  return G_session->Ioperm(from, count, on);
}

extern "C" int usleep(useconds_t micros) {
  G_session->Sleep(micros);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Installed at the first input, after the fuzzing engine has put up its own handlers,
  // which then still see every fault that is not a port instruction.
  static CurrentSession ports;
  static bool trapped = [] {
    if (!fuzz::RenouncePortRights()) {
      std::fputs("feed fuzzer: cannot drop CAP_SYS_RAWIO; no input is run\n", stderr);
      std::abort();
    }
    fuzz::TrapPortInstructions(ports);
    return true;
  }();
  (void)trapped;

  Session session(std::string_view(reinterpret_cast<const char*>(data), size));
  G_session = &session;
  session.Run();
  G_session = nullptr;
  return 0;
}
