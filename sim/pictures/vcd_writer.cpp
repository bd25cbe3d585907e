#include "vcd_writer.h"

#include <array>
#include <string_view>

namespace sim {
namespace {

// One-character identifier codes, in the order of the signals below.
constexpr char kRsCode = '!';
constexpr char kRwCode = '"';
constexpr char kECode = '#';
constexpr char kFirstDataCode = '$';  // DB0; DB1-DB7 follow

char Level(bool high) { return high ? '1' : '0'; }
bool Bit(std::uint8_t byte, int n) { return ((byte >> n) & 1) != 0; }

void WriteScalar(std::ostream& out, bool high, char code) { out << Level(high) << code << '\n'; }

void WriteDifferences(std::ostream& out, const PanelSignals& before, const PanelSignals& now,
                      bool all) {
  if (all || now.rs != before.rs) WriteScalar(out, now.rs, kRsCode);
  if (all || now.rw != before.rw) WriteScalar(out, now.rw, kRwCode);
  if (all || now.e != before.e) WriteScalar(out, now.e, kECode);
  for (int n = 0; n < 8; ++n) {
    if (all || Bit(now.data, n) != Bit(before.data, n))
      WriteScalar(out, Bit(now.data, n), static_cast<char>(kFirstDataCode + n));
  }
}

}  // namespace

VcdWriter::VcdWriter(std::ostream& out, const PanelSignals& atStart) : out_(out), levels_(atStart) {
  out_ << "$version lcdtext-sim $end\n"
       << "$comment HD44780 panel on the parallel port: RS pin 1, R/W pin 14, E pin 16, "
          "DB0-DB7 pins 2-9 $end\n"
       << "$timescale 1 us $end\n"
       << "$scope module panel $end\n"
       << "$var wire 1 " << kRsCode << " RS $end\n"
       << "$var wire 1 " << kRwCode << " R/W $end\n"
       << "$var wire 1 " << kECode << " E $end\n";
  // The data lines only as single wires: sigrok (libsigrok 0.5) reads no wider signal and
  // stops at the first, and a viewer groups the eight wires into a bus itself.
  for (int n = 0; n < 8; ++n)
    out_ << "$var wire 1 " << static_cast<char>(kFirstDataCode + n) << " D" << n << " $end\n";
  out_ << "$upscope $end\n"
       << "$enddefinitions $end\n"
       << "#0\n$dumpvars\n";
  WriteDifferences(out_, atStart, atStart, true);
  out_ << "$end\n";
}

void VcdWriter::Stamp(std::uint64_t microseconds) {
  if (microseconds > stamped_) out_ << '#' << microseconds << '\n';
  stamped_ = microseconds > stamped_ ? microseconds : stamped_;
}

void VcdWriter::Change(std::uint64_t microseconds, const PanelSignals& levels) {
  if (levels == levels_) return;
  Stamp(microseconds);
  WriteDifferences(out_, levels_, levels, false);
  levels_ = levels;
}

void VcdWriter::End(std::uint64_t microseconds) {
  if (microseconds > stamped_) Stamp(microseconds);
  out_.flush();
}

}  // namespace sim
