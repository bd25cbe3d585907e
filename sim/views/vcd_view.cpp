/*
 * Translates connector pins into panel signal levels for a VCD writer, which a hardware error ends
 * just as the run's end does.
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

// The writer is built on stream_, so stream_ must stay declared before writer_ in the class.
VcdView::VcdView(std::streambuf& out, const panel::Machine& machine)
    : stream_(&out), writer_(stream_, SignalsAt(machine.ports().parallel().Pins())) {}

void VcdView::OnPins(panel::Micros t, const panel::ConnectorPins& pins) {
  writer_.Change(t, SignalsAt(pins));
}

void VcdView::OnHardwareError(panel::Micros t, std::string_view) { OnEnd(t); }

void VcdView::OnEnd(panel::Micros t) { writer_.End(t); }

}  // namespace sim
