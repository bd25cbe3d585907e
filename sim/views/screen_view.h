// --screen and --dots off the live panel: when the program ends, what the panel shows, as two
// lines "|<20 cells>|" in UTF-8 (each code's look-alike in the chosen ROM; blanks where the
// panel is dark), then as dots (DotsText), each form when asked for.
#pragma once

#include <streambuf>

#include "char_rom.h"
#include "events.h"
#include "machine.h"

namespace sim {

class ScreenView final : public panel::Listener {
 public:
  struct Forms {
    bool rows = true;   // the two rows of text
    bool dots = false;  // the dots of the glass
  };
  ScreenView(std::streambuf& out, const panel::Machine& machine, panel::Rom rom, Forms forms)
      : out_(out), machine_(machine), rom_(rom), forms_(forms) {}
  void OnEnd(panel::Micros t) override;

 private:
  std::streambuf& out_;
  const panel::Machine& machine_;
  panel::Rom rom_;
  Forms forms_;
};

}  // namespace sim
