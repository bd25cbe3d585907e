/*
 * Translates connector pins into panel signal levels and feeds them to a VCD writer that exists
 * only if the file opened.
 */
#include "vcd_view.h"

#include "wiring.h"

namespace sim {
namespace {

PanelSignals SignalsAt(const panel::ConnectorPins& pins) {
  panel::BusLines lines = panel::Wire(pins);
  return PanelSignals{.rs = lines.RS, .rw = lines.RW, .e = lines.E, .data = lines.DB};
}

}  // namespace

VcdView::VcdView(const std::string& path, const panel::Bench& bench) : file_(path) {
  // The pins as they stand now give the starting levels; without an open file writer_ stays empty
  // and later events do nothing.
  if (file_) writer_.emplace(file_, SignalsAt(bench.ports().parallel().Pins()));
}

void VcdView::OnPins(panel::Micros t, const panel::ConnectorPins& pins) {
  if (writer_) writer_->Change(t, SignalsAt(pins));
}

void VcdView::OnHardwareError(panel::Micros t, std::string_view) { OnEnd(t); }

void VcdView::OnEnd(panel::Micros t) {
  if (writer_) writer_->End(t);
}

}  // namespace sim
